#pragma once

#include "services/private_cloud/cloud_file_list.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class AppContext;
class CloudFileRowList;
class CloudStorageRepository;
class VexoPopover;
class SettingsPaintedRows;
struct CloudFileOpenTarget;
class VexoChip;
class VexoIconButton;
class VexoText;

// A usage legend label as shown: its amount and unit read left to right in either direction.
[[nodiscard]] QString cloudUsageLegendShownText(const QString &label);

// The user's private cloud space: the usage card (amounts, percent, category bar and legend),
// the sort and type filters and the stored file groups, each with its menu: open or preview,
// download (to a folder the user picks) and delete after a confirmation. A meeting's recording
// opens its meeting. A filter or sort choice reloads the list.
class CloudStoragePanel : public QWidget
{
    Q_OBJECT

public:
    using OpenMeeting = std::function<void(const QString &meetingId)>;

    CloudStoragePanel(AppContext &context, OpenMeeting onOpenMeeting, QWidget *parent = nullptr);
    ~CloudStoragePanel() override;

    [[nodiscard]] CloudTypeFilter filter() const { return m_filter; }
    [[nodiscard]] CloudFileSort sort() const { return m_sort; }
    [[nodiscard]] VexoText *percentText() const { return m_percent; }
    // The file groups' list, one painted row each; none while they load.
    [[nodiscard]] SettingsPaintedRows *fileList() const;
    [[nodiscard]] int fileRowCount() const;
    [[nodiscard]] VexoChip *filterChip(CloudTypeFilter filter) const;
    [[nodiscard]] QWidget *sortChip() const { return m_sortChip; }
    // The list's "more" button brought over the group's row; its menu holds preview, download and
    // delete of that group.
    [[nodiscard]] VexoIconButton *moreButton(const QString &groupId) const;
    void chooseFilter(CloudTypeFilter filter);
    void chooseSort(CloudFileSort sort);

    // A meeting's recording opens its meeting; anything else what it resolves to.
    void openItem(const CloudFileGroupItem &item);
    // Finds the item's file, asks where to save it (never for an item without one), then downloads there.
    void downloadItem(const CloudFileGroupItem &item);
    // The save step itself: the item's file, safely named, into the folder under the chosen name.
    void downloadInto(const CloudFileGroupItem &item, const QString &folder, const QString &name);
    // The "cloud space is full" strip above the usage card; none while there is room.
    [[nodiscard]] QWidget *fullStrip() const { return m_fullStrip; }
    void confirmDelete(const CloudFileGroupItem &item);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    void replaceBody(QWidget *body);
    QWidget *buildUsageCard(QWidget *parent);
    QWidget *buildFiles(QWidget *parent);
    void showTarget(const CloudFileGroupItem &item);
    void askWhereToSave(const CloudFileOpenTarget &target);
    void saveTarget(const CloudFileOpenTarget &target, const QString &folder, const QString &name);
    void reloadAfterChange();

    AppContext &m_context;
    OpenMeeting m_onOpenMeeting;
    std::shared_ptr<CloudStorageRepository> m_repository;
    CloudTypeFilter m_filter = CloudTypeFilter::all;
    CloudFileSort m_sort = CloudFileSort::dateDesc;
    QPointer<QWidget> m_body;
    VexoText *m_percent = nullptr;
    QWidget *m_fullStrip = nullptr;
    QWidget *m_sortChip = nullptr;
    QPointer<VexoPopover> m_sortMenu;
    QList<VexoChip *> m_chips;
    CloudFileRowList *m_list = nullptr;
};

} // namespace vexo
