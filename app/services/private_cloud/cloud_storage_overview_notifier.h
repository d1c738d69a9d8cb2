#pragma once

#include <QJsonObject>

#include "services/private_cloud/cloud_storage_holder.h"
#include "services/private_cloud/cloud_storage_overview.h"

#include <functional>

namespace vexo {

// The quota overview of the signed-in user's cloud space (the settings' usage card). build()
// loads it for the current user; the root state container builds a new holder when the user
// changes. UI thread only.
class CloudStorageOverviewNotifier : public CloudStorageHolder<CloudStorageOverview>
{
    Q_OBJECT

public:
    // The holder's error when neither answer could be read.
    static inline const QString kLoadFailed = QStringLiteral("云空间加载失败");

    CloudStorageOverviewNotifier(std::shared_ptr<CloudStorageRepository> repository, const MessageFacility &texts,
                                 std::function<std::optional<QString>()> userId, QObject *parent = nullptr);

    // A build started later wins; an earlier one's answer is dropped.
    QCoro::Task<> build();
    // Fetches again without a loading state; a failure keeps what is shown.
    QCoro::Task<> refreshSilently();
    // A capacity push ("usedBytes", "totalBytes"): the amounts, percent, full flag and labels
    // change at once; nothing without a shown overview or without either amount.
    void applySilentCapacityFromParams(const QJsonObject &params);

private:
    std::function<std::optional<QString>()> m_userId;
};

} // namespace vexo
