#pragma once

#include "services/meeting/recording_page_state.h"

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace vexo {

class RecordingAddMenu;
class RecordingEmptyState;
class RecordingListDateFormatter;
class RecordingListView;
class RecordingUploadTaskSource;
class VexoButton;
class VexoIconButton;
class VexoPopover;
class VexoPopoverController;
class VexoText;

// The recordings page: the master list (header controls, processing section, upload rows, meetings
// grouped by time, the load-more footer) beside the open meeting's detail. Texts and theme are the
// window's; dates are written in the window's locale and time zone.
class RecordingPage : public QWidget
{
    Q_OBJECT

public:
    // Builds the detail of an opened meeting; without one the pane names the open meeting only.
    using DetailFactory = std::function<QWidget *(const MeetingListItem &meeting, QWidget *parent)>;
    // Opens the record window and completes when it has closed: true when it was opened, false
    // (or none) when it could not be.
    using RecordLauncher = std::function<QCoro::Task<std::optional<bool>>()>;
    // A question put to the user on the page before something starts: true to go on. A refusal
    // has been explained already.
    using PageCheck = std::function<QCoro::Task<bool>(QWidget *page)>;

    struct Options
    {
        QTimeZone zone = QTimeZone::systemTimeZone();
        std::function<QDateTime()> now; // the computer's clock by default
        RecordingUploadTaskSource *uploads = nullptr;
        DetailFactory detailFactory;
        RecordLauncher recordLauncher;
        // The recording consent before the record window opens; none: it opens at once.
        PageCheck recordingConsent;
        // The recording points check before an import; none: imports need no points.
        PageCheck recordingPoints;
    };

    RecordingPage(RecordingPageSources sources, Options options, QWidget *parent = nullptr);
    ~RecordingPage() override;

    [[nodiscard]] RecordingPageState &state() { return *m_state; }
    [[nodiscard]] RecordingListView *listView() const { return m_list; }
    [[nodiscard]] QWidget *detailPane() const { return m_detail; }
    // The view on show: "meeting-list-loading", "meeting-records-empty" or "master-detail".
    [[nodiscard]] QString pageView() const;

    void startRecording();
    // The recording consent, then the record window; the lists reload once it has closed.
    // The import of an audio file: the points check and the source's checks (the add menu's row
    // busy meanwhile), then the file dialog once the menu has closed; a file already being
    // imported shows its notice, from which the user may pick another (the checks run again).
    void uploadRecording();
    [[nodiscard]] bool uploadBusy() const { return m_uploadBusy; }
    [[nodiscard]] RecordingAddMenu *addMenu() const { return m_add; }
    // The filter menu, on a popover below the filter button at its end edge.
    void openFilterMenu();
    [[nodiscard]] VexoPopover *filterMenu() const { return m_filterPopover; }
    void deleteSelected();

signals:
    // A row was opened: the shell or the detail host shows that meeting.
    void openMeetingDetail(const QString &meetingId);
    // The record window is asked for; emitted also when no launcher is set, so a host can open it.
    void startRecordingRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void setUploadBusy(bool busy);
    // The points check, then the source's checks; false once the page is gone.
    static QCoro::Task<bool> runUploadPrechecks(QPointer<RecordingPage> page);
    // Picks until a file is taken, the user stops, or the page is gone.
    static QCoro::Task<> pickAndQueueUploads(QPointer<RecordingPage> page);
    QCoro::Task<bool> confirmDelete(int count);
    void rebuildList();
    void rebuildDetail();
    // A row's date texts and what they were written from.
    struct RowDates
    {
        QString meetingId;
        bool measured = false;
        QString createdAt;
        qint64 startTime = 0;
        qint64 todayJulian = 0;
        std::optional<QDate> day;
        QDateTime zoned; // the meeting's time in the page's zone
        int textsRound = -1; // the round of the window's language its text was written in
        QString text;
    };
    // zonedNow: now in the page's zone. known: the item's dates when the caller has them at hand.
    [[nodiscard]] RowDates &datesFor(const MeetingListItem &item, const QDateTime &zonedNow, qint64 todayJulian,
                                           RowDates *known = nullptr);
    [[nodiscard]] QString statusLine(const QString &status) const;

    std::unique_ptr<RecordingPageState> m_state;
    Options m_options;
    QPointer<RecordingUploadTaskSource> m_uploads; // may go before the page
    std::unique_ptr<RecordingListDateFormatter> m_dates;
    // By meeting id; measured again when the day or the date changes. Never erased, so what
    // m_datesInOrder points at stays.
    std::unordered_map<QString, RowDates> m_rowDates;
    std::vector<RowDates *> m_datesInOrder; // the transcribed rows' dates as the list last had them
    int m_textsRound = 0; // a new language writes the dates' texts again, not their days
    QStackedLayout *m_pages = nullptr;
    QWidget *m_loading = nullptr;
    RecordingEmptyState *m_empty = nullptr;
    QWidget *m_masterDetail = nullptr;
    VexoText *m_title = nullptr;
    RecordingAddMenu *m_add = nullptr;
    VexoIconButton *m_filterButton = nullptr;
    VexoPopoverController *m_filterController = nullptr;
    VexoPopover *m_filterPopover = nullptr;
    VexoIconButton *m_select = nullptr;
    VexoButton *m_done = nullptr;
    QWidget *m_selectionBar = nullptr;
    VexoText *m_selectedCount = nullptr;
    VexoButton *m_selectAll = nullptr;
    VexoButton *m_delete = nullptr;
    QStackedLayout *m_body = nullptr;
    RecordingListView *m_list = nullptr;
    QWidget *m_listError = nullptr;
    QLabel *m_listErrorText = nullptr;
    QWidget *m_listEmpty = nullptr;
    QWidget *m_listLoading = nullptr;
    QWidget *m_detail = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_detailContent;
    QString m_detailFor;
    bool m_uploadBusy = false;
};

} // namespace vexo
