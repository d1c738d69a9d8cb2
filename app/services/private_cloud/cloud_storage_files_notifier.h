#pragma once

#include "services/private_cloud/cloud_file_list.h"
#include "services/private_cloud/cloud_storage_holder.h"

#include <QJsonObject>

#include <functional>
#include <optional>

namespace vexo {

// Whether a deletion push names the row: by its group id, else by its trimmed resource id.
[[nodiscard]] bool cloudFileGroupItemMatchesDeleteIds(const CloudFileGroupItem &item, const std::optional<QString> &groupId,
                                                      const std::optional<QString> &resourceId);

// The first page of the signed-in user's cloud files with the list's own filter and sort.
// build() fetches it; reload() changes filter and sort and publishes only its own, newest answer
// while the cloud panel is on screen. UI thread only.
class CloudStorageFilesNotifier : public CloudStorageHolder<CloudFileListPage>
{
    Q_OBJECT

public:
    // The holder's error when the list could not be read.
    static inline const QString kLoadFailed = QStringLiteral("文件列表加载失败");

    CloudStorageFilesNotifier(std::shared_ptr<CloudStorageRepository> repository, const MessageFacility &texts,
                              std::function<bool()> panelActive, QObject *parent = nullptr);

    [[nodiscard]] CloudTypeFilter filter() const { return m_filter; }
    [[nodiscard]] CloudFileSort sort() const { return m_sort; }
    [[nodiscard]] int reloadCounter() const { return m_reloadCounter; }

    QCoro::Task<> build();
    // Returns when the request has finished, whether its answer was shown or dropped.
    QCoro::Task<> reload(CloudTypeFilter filter, CloudFileSort sort);
    // Asks again with the same filter and sort, keeping the rows shown meanwhile: a fresh answer
    // that differs replaces them (labelled in the language shown now); a failure keeps them.
    QCoro::Task<> refreshSilently();

    // Drops the rows a deletion push names; true when one went. Both ids blank removes nothing.
    bool applySilentFileDeleted(const std::optional<QString> &groupId, const std::optional<QString> &resourceId);
    // A pushed row goes first, replacing the row of the same group; false when it is unreadable,
    // of a kind the filter hides, or nothing is shown.
    bool applySilentFileUpsert(const QJsonObject &params);

private:
    QCoro::Task<State> fetch();

    std::function<bool()> m_panelActive;
    CloudTypeFilter m_filter = CloudTypeFilter::all;
    CloudFileSort m_sort = CloudFileSort::dateDesc;
    int m_reloadCounter = 0;
};

} // namespace vexo
