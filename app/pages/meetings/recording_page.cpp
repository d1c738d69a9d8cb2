/*
 * Shows the recordings list beside a detail pane, driven by a state object that holds the data.
 * The state's change signal leads to rebuild(), which picks the visible page, lets rebuildList()
 * turn uploads and meetings into rows, and lets rebuildDetail() swap the pane. User actions go the
 * other way, into the state or into coroutines for recording, uploading and deleting. Those can
 * outlast the page, so they hold it weakly and test it before they touch it again after a wait.
 * Row dates are cached between rebuilds, as one runs on every state change.
 */
#include "pages/meetings/recording_page.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "i18n/message_facility.h"
#include "services/meeting/recording_list_time.h"
#include "services/meeting/recording_time_groups.h"
#include "services/meeting/recording_upload_tasks.h"
#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/meetings/recording_add_menu.h"
#include "widgets/meetings/recording_duplicate_dialog.h"
#include "widgets/meetings/recording_empty_state.h"
#include "widgets/meetings/recording_filter_popover_panel.h"
#include "widgets/meetings/recording_list_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace vexo {

namespace {

// 236 + 16 = 252 pixels, the fixed width of the list column; the detail pane stretches over what
// is left.
constexpr int kMasterWidth = 236 + 2 * 8;

// The key becomes the object name, and pageView() returns that name while the loading page is
// shown.
QWidget *recordingCentredSpinner(const QString &key, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(key);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(new VexoSpinner(box), 0, Qt::AlignCenter);
    layout->addStretch();
    return box;
}

// The thin line between the list and the detail.
class RecordingPaneDivider : public QWidget
{
public:
    explicit RecordingPaneDivider(QWidget *parent) : QWidget(parent)
    {
        setFixedWidth(1);
        // The colour is read in paintEvent, so a theme change needs no more than a repaint.
        VexoThemeScope::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), vexo(this).borderSubtle.toQColor());
    }
};

} // namespace

// Builds the widgets with empty texts, then binds the texts, connects the signals, draws once and
// starts loading. The texts callback ends in rebuild(), which touches nearly every widget made
// here, so it must be bound after they exist.
RecordingPage::RecordingPage(RecordingPageSources sources, Options options, QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<RecordingPageState>(std::move(sources))), m_options(std::move(options))
{
    setObjectName(QStringLiteral("meeting-recording-root"));
    // rebuildList() calls this clock without testing it, so it must be filled here.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
    // Whether there is a source decides if the empty page offers an upload and if the upload
    // connections near the end of the constructor are made.
    m_uploads = m_options.uploads;
    m_pages = new QStackedLayout(this);
    m_loading = recordingCentredSpinner(QStringLiteral("meeting-list-loading"), this);
    m_pages->addWidget(m_loading);

    // The full-page empty state.
    auto *empty = new RecordingEmptyState({.onStartRecording = [this] { startRecording(); },
                                           .onUploadRecording = m_uploads ? std::function<void()>([this] { uploadRecording(); })
                                                                          : std::function<void()>()},
                                          this);
    m_empty = empty;
    m_pages->addWidget(m_empty);

    // Master and detail.
    m_masterDetail = new QWidget(this);
    auto *split = new QHBoxLayout(m_masterDetail);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    auto *master = new QWidget(m_masterDetail);
    master->setFixedWidth(kMasterWidth);
    auto *column = new QVBoxLayout(master);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 8, 0);
    // A themed text: a plain label keeps the style's dark text on the dark canvas. One line beside the
    // row's controls, cut with an ellipsis where a language's title is longer.
    m_title = new VexoText(QString(),
                           {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold, .maxLines = 1,
                            .ellipsis = true},
                           master);
    m_title->setMinimumWidth(0);
    // With this policy the layout ignores the text's own width, so a long title gives way to the
    // buttons instead of pushing them out of the fixed column.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setObjectName(QStringLiteral("meeting-records-title"));
    header->addWidget(m_title, 1);
    m_add = new RecordingAddMenu(master);
    connect(m_add, &RecordingAddMenu::newRecordingChosen, this, &RecordingPage::startRecording);
    connect(m_add, &RecordingAddMenu::uploadChosen, this, &RecordingPage::uploadRecording);
    m_filterController = new VexoPopoverController(this);
    // The popover opens its own content only through the controller; a second press closes it.
    m_filterButton = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("filter")), QString(), [this] {
        if (m_filterController->isOpen())
            m_filterController->close();
        else
            m_filterController->open();
    }, {}, nullptr);
    m_filterButton->setObjectName(QStringLiteral("meeting-filter-trigger"));
    {
        VexoPopover::Options filterOptions;
        filterOptions.controller = m_filterController;
        filterOptions.placement = vexoBelowAtEnd(layoutDirection());
        filterOptions.minWidth = RecordingFilterPopoverPanel::kWidth;
        filterOptions.contentMaxWidth = RecordingFilterPopoverPanel::kWidth;
        QPointer<RecordingPage> self(this);
        filterOptions.contentBuilder = [self](std::function<void()> close) -> QWidget * {
            // The popover keeps this builder and may ask it when the page is already gone; it then
            // gets no content.
            if (!self)
                return nullptr;
            // Built inside the window for its texts; the popover moves it onto its panel.
            auto *panel = new RecordingFilterPopoverPanel(self->m_state->filter(), std::move(close), self);
            connect(panel, &RecordingFilterPopoverPanel::selected, self,
                    [self](RecordingListFilter filter) { (void)self->m_state->selectFilter(filter); });
            return panel;
        };
        // The button has no parent of its own. It goes to the popover, and it is the popover that
        // the header holds and rebuild() shows or hides.
        m_filterPopover = new VexoPopover(m_filterButton, std::move(filterOptions), master);
        m_filterPopover->setObjectName(QStringLiteral("meeting-filter-popover"));
    }
    m_select = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("list-checks")), QString(),
                                  [this] { m_state->toggleSelectionMode(); }, {}, master);
    m_select->setObjectName(QStringLiteral("meeting-selection-toggle"));
    // Done and select call the same toggle; rebuild() shows one or the other according to the
    // selection mode.
    m_done = new VexoButton(QString(), [this] { m_state->toggleSelectionMode(); }, {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, master);
    m_done->setObjectName(QStringLiteral("meeting-selection-done"));
    for (QWidget *w : {static_cast<QWidget *>(m_add), static_cast<QWidget *>(m_filterPopover), static_cast<QWidget *>(m_select),
                       static_cast<QWidget *>(m_done)})
        header->addWidget(w);
    column->addLayout(header);

    m_selectionBar = new QWidget(master);
    auto *bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(12, 0, 8, 0);
    m_selectedCount = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .ellipsis = true},
                                   m_selectionBar);
    m_selectAll = new VexoButton(QString(), [this] { m_state->toggleSelectAll(); }, {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, m_selectionBar);
    bar->addWidget(m_selectedCount, 1);
    bar->addWidget(m_selectAll);
    column->addWidget(m_selectionBar);

    auto *bodyHost = new QWidget(master);
    // A second stack inside the list column: the list, the error, the empty text and the filter's
    // spinner take turns here while the header above stays in place.
    m_body = new QStackedLayout(bodyHost);
    m_list = new RecordingListView(bodyHost);
    m_body->addWidget(m_list);
    auto *retry = new VexoButton(QString(), [this] { (void)m_state->loadFirstPage(); }, {.variant = VexoButtonVariant::primary, .size = VexoControlSize::xs}, bodyHost);
    retry->setObjectName(QStringLiteral("meeting-list-retry"));
    auto *error = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("wifi-off")), .title = QString(),
                                      .layout = VexoEmptyStateLayout::list},
                                     retry, bodyHost);
    error->setObjectName(QStringLiteral("meeting-list-error"));
    m_listError = error;
    m_body->addWidget(m_listError);
    auto *noRecording = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("nav-waveform")),
                                            .layout = VexoEmptyStateLayout::list},
                                           nullptr, bodyHost);
    noRecording->setObjectName(QStringLiteral("meeting-list-empty"));
    m_listEmpty = noRecording;
    m_body->addWidget(m_listEmpty);
    m_listLoading = recordingCentredSpinner(QStringLiteral("meeting-list-filter-loading"), bodyHost);
    m_body->addWidget(m_listLoading);
    column->addWidget(bodyHost, 1);

    m_delete = new VexoButton(QString(), [this] { deleteSelected(); },
                              {.variant = VexoButtonVariant::danger, .size = VexoControlSize::sm, .fullWidth = true}, master);
    m_delete->setObjectName(QStringLiteral("meeting-delete-selected"));
    column->addWidget(m_delete);
    split->addWidget(master);
    split->addWidget(new RecordingPaneDivider(m_masterDetail));
    m_detail = new QWidget(m_masterDetail);
    m_detail->setObjectName(QStringLiteral("meeting-detail-pane"));
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    split->addWidget(m_detail, 1);
    m_pages->addWidget(m_masterDetail);

    bindWindowTexts(this, [this, retry, noRecording](const S &s) {
        // Without a texts scope around the page, the dates fall back to the Chinese locale.
        const QString locale = WindowTextsScope::of(this) ? WindowTextsScope::of(this)->facility().currentLocaleName()
                                                         : QStringLiteral("zh_CN");
        // A new formatter is made only when the locale differs, and the round goes up with it.
        // Each cached row remembers the round its text was written in, so datesFor() writes the
        // text again but keeps the measured day.
        if (!m_dates || m_dates->localeName() != locale) {
            m_dates = std::make_unique<RecordingListDateFormatter>(locale, m_options.zone);
            ++m_textsRound;
        }
        m_title->setText(s.meetingRecordsListTitle());
        m_filterButton->setToolTip(s.meetingFilterAction());
        m_select->setToolTip(s.meetingSelect());
        m_done->setLabel(s.meetingDone());
        retry->setLabel(s.meetingReload());
        noRecording->setTexts(s.meetingNoRecording());
        m_delete->setLabel(s.meetingDelete());
        m_list->setTexts({.untitled = s.calendarUntitledMeeting(),
                          .uploading = s.meetingStatusUploading(),
                          .uploadFailed = s.meetingStatusUploadFailed(),
                          .uploadSource = s.meetingRecordingUploadSource(),
                          .retry = s.calendarRetry(),
                          .cancel = s.commonCancel(),
                          .loadMoreFailed = [s](const QString &message) { return s.meetingLoadMoreFailedRetry(message); },
                          .statusLine = [this](const QString &status) { return statusLine(status); }});
        // Row labels, headings and the count are written during a rebuild, so new texts reach them
        // only through one.
        rebuild();
    });

    connect(m_state.get(), &RecordingPageState::changed, this, &RecordingPage::rebuild);
    connect(m_state.get(), &RecordingPageState::meetingDetailOpened, this, &RecordingPage::openMeetingDetail);
    connect(m_list, &RecordingListView::scrolled, this, [this](double remaining) { m_state->handleScroll(remaining); });
    connect(m_list, &RecordingListView::meetingTapped, this, [this](const MeetingListItem &item) { m_state->selectMeeting(item); });
    connect(m_list, &RecordingListView::loadMoreRetryTapped, this, [this] { m_state->loadNextPage(); });
    connect(m_list, &RecordingListView::refreshRequested, this, [this] {
        QPointer<RecordingPage> alive(this);
        // The page comes in as an argument, not as a capture: arguments are copied into the
        // coroutine's frame, while captures would die with the lambda at the end of this
        // statement. The other coroutine lambdas called on the spot here follow the same rule.
        [](QPointer<RecordingPage> page) -> QCoro::Task<> {
            co_await page->m_state->refreshMeetingList();
            if (page)
                page->m_list->setRefreshing(false);
        }(alive);
    });
    connect(m_list, &RecordingListView::meetingActionTapped, this, [this](const QString &id) {
        QPointer<RecordingPage> alive(this);
        [](QPointer<RecordingPage> page, QString meetingId) -> QCoro::Task<> {
            const std::optional<QString> error = co_await page->m_state->retryProcessingItem(meetingId);
            // No value and an empty message both end without a toast.
            if (page && error && !error->isEmpty())
                showVexoToast(page, *error, {.tone = VexoTone::danger});
        }(alive, id);
    });
    if (m_uploads) {
        connect(m_uploads, &RecordingUploadTaskSource::changed, this, &RecordingPage::rebuild);
        connect(m_list, &RecordingListView::uploadCancelTapped, m_uploads, &RecordingUploadTaskSource::cancel);
        connect(m_list, &RecordingListView::uploadRetryTapped, m_uploads, &RecordingUploadTaskSource::retry);
        connect(m_state.get(), &RecordingPageState::processingRefreshed, this, [this] {
            // The second argument says whether the processing list was probed at all, so the
            // source can tell a list that is really empty from one not asked for yet.
            if (m_uploads)
                m_uploads->reconcileLocks(m_state->processingMeetings(), m_state->processingProbed());
        });
        // After the first frame: an imported meeting refreshes the processing section, a full
        // cloud met by a running import shows its dialog here.
        QTimer::singleShot(0, this, [this] {
            // The timer fires in a later turn of the event loop, so the source is tested again.
            if (!m_uploads)
                return;
            QPointer<RecordingPage> alive(this);
            // The source may keep this hook longer than the page lives, so the page is held weakly
            // in it.
            m_uploads->bindPageHooks(this, [alive] {
                if (alive)
                    (void)alive->m_state->refreshUnfinishedProcessing();
            });
        });
    }
    // Draws the state as it is before start() begins to load.
    rebuild();
    (void)m_state->start();
}

RecordingPage::~RecordingPage() = default;

QString RecordingPage::pageView() const
{
    QWidget *shown = m_pages->currentWidget();
    // The master-detail page is given no object name, so it gets a fixed one here; the others go
    // by theirs.
    return shown == m_masterDetail ? QStringLiteral("master-detail") : shown->objectName();
}

// Maps a status to the text of its row. "Analyzing" reads as generating minutes, "Completed" and
// an empty status give no line, and a status not listed comes back unchanged.
QString RecordingPage::statusLine(const QString &status) const
{
    const S s = windowTexts(this);
    if (status.isEmpty() || status == QLatin1String("Completed"))
        return {};
    if (status == QLatin1String("Analyzing"))
        return s.meetingStatusGeneratingMinutes();
    if (status == QLatin1String("Uploading"))
        return s.meetingStatusUploading();
    if (status == QLatin1String("UploadFailed"))
        return s.meetingStatusUploadFailed();
    if (status == QLatin1String("Transcribing"))
        return s.meetingStatusTranscribing();
    if (status == QLatin1String("Backfilling"))
        return s.meetingStatusBackfilling();
    if (status == QLatin1String("TranscriptFailed"))
        return s.meetingStatusTranscriptFailed();
    if (status == QLatin1String("MinutesFailed"))
        return s.meetingStatusMinutesFailed();
    if (status == QLatin1String("Unsorted"))
        return s.meetingStatusUnsorted();
    if (status == QLatin1String("Failed") || status == QLatin1String("Error"))
        return s.meetingStatusFailed();
    return status;
}

// Keeps a row's dates in two layers. The zoned time and the day are measured again when the
// created time, the start time or today's day number differs. The text is written again after such
// a measure or when the texts round has moved on. Past midnight todayJulian is one higher, so each
// row asked for is done again.
RecordingPage::RowDates &RecordingPage::datesFor(const MeetingListItem &item, const QDateTime &zonedNow,
                                          qint64 todayJulian, RowDates *known)
{
    // m_datesInOrder keeps pointers to these entries between rebuilds, so an entry must not move
    // or be erased while that list is in use. A row passed in as known saves the lookup by id.
    RowDates &dates = known ? *known : m_rowDates[item.meetingId];
    dates.meetingId = item.meetingId;
    if (!dates.measured || dates.createdAt != item.createdAt || dates.startTime != item.startTime
        || dates.todayJulian != todayJulian) {
        // A time in the local zone costs the C library's zone lookup each time it is converted: the
        // instant goes into the page's zone once, and the texts are written from that.
        const std::optional<QDateTime> created = item.createdDate();
        dates.measured = true;
        dates.createdAt = item.createdAt;
        dates.startTime = item.startTime;
        dates.todayJulian = todayJulian;
        // A missing or invalid created time leaves the zoned time invalid and the day and text
        // empty. The row still counts as measured, so it is not tried again on each rebuild.
        dates.zoned = created && created->isValid() ? created->toTimeZone(m_options.zone) : QDateTime();
        dates.day = dates.zoned.isValid() ? std::optional<QDate>(dates.zoned.date()) : std::nullopt;
        // Marks the text as stale, so that the block below writes it again even when the round has
        // not changed.
        dates.textsRound = -1;
    }
    if (dates.textsRound != m_textsRound) {
        dates.textsRound = m_textsRound;
        dates.text = m_dates && dates.zoned.isValid() ? m_dates->format(windowTexts(this), dates.zoned, zonedNow) : QString();
    }
    return dates;
}

void RecordingPage::rebuild()
{
    const RecordingPageState &st = *m_state;
    const bool noSnapshot = !st.hasAnyListSnapshot();
    QWidget *view = m_masterDetail;
    // The spinner takes the whole page only while no earlier list exists; with one, the old rows
    // stay up during a reload. The second case waits for the processing probe, so that the empty
    // page does not appear before it is known whether meetings are still being processed. The
    // empty page needs all three: nothing transcribed, nothing processing and no error.
    if ((st.initialLoading() || st.providerLoadingWithoutData()) && noSnapshot)
        view = m_loading;
    else if (st.allTranscribedEmpty() && st.awaitingProcessingProbe() && !st.listError() && noSnapshot)
        view = m_loading;
    else if (st.allTranscribedEmpty() && st.processingTotal() < 1 && !st.listError())
        view = m_empty;
    m_pages->setCurrentWidget(view);
    // List and detail keep their old content behind the other pages and are brought up to date by
    // the next rebuild that shows them.
    if (view != m_masterDetail)
        return;

    const S s = windowTexts(this);
    const bool error = st.listError().has_value();
    // Two flags decide the controls. An error hides them all; selection mode swaps add, filter and
    // select for done, the count bar and delete.
    m_add->setVisible(!error && !st.selectionMode());
    m_filterPopover->setVisible(!error && !st.selectionMode());
    m_filterButton->setOptions({.selected = st.filter() != RecordingListFilter::allRecordings});
    m_select->setVisible(!error && !st.selectionMode());
    m_done->setVisible(!error && st.selectionMode());
    m_selectionBar->setVisible(!error && st.selectionMode());
    m_delete->setVisible(!error && st.selectionMode());
    if (st.selectionMode()) {
        m_selectedCount->setText(s.meetingSelectedCount(st.selectedMeetingIds().size()));
        m_selectAll->setLabel(st.allVisibleSelected() ? s.meetingDeselectAll() : s.meetingSelectAll());
        // Delete is off with nothing ticked, and also while a deletion runs, so that it cannot be
        // started twice.
        m_delete->setEnabled(!st.selectedMeetingIds().isEmpty() && !st.deleting());
    }
    if (error) {
        // The cast holds because the constructor puts a VexoEmptyState into this member. The list
        // itself is not rebuilt on an error and keeps its entries behind this one.
        auto *state = static_cast<VexoEmptyState *>(m_listError);
        state->setTexts(*st.listError());
        m_body->setCurrentWidget(m_listError);
    } else {
        rebuildList();
    }
    rebuildDetail();
}

// Writes all the rows anew in a fixed order: the processing heading with uploads and then
// processing meetings, each time group under its heading, and a footer. One upload, two processing
// meetings and one group of three give 1 + 1 + 2 + 1 + 3 + 1 = 9 entries.
void RecordingPage::rebuildList()
{
    const RecordingPageState &st = *m_state;
    const S s = windowTexts(this);
    // The time is read once, so that grouping and date texts agree even if midnight passes during
    // the build.
    const QDateTime now = m_options.now();
    const QDateTime zonedNow = now.toTimeZone(m_options.zone);
    // The day must come from the zoned time: 23:30 UTC is already 01:30 of the next day in a zone
    // two hours ahead.
    const qint64 today = zonedNow.date().toJulianDay();
    QList<RecordingListEntry> entries;
    const bool processingShown = st.showsProcessingSection();
    QList<RecordingUploadTask> uploads;
    // Uploads have no meeting id to tick, so selection mode leaves them out.
    if (m_uploads && processingShown && !st.selectionMode())
        uploads = m_uploads->tasks();
    const QList<MeetingListItem> &processing = st.processingMeetings();
    const QList<MeetingListItem> &meetings = st.meetings();
    // Each row's dates once: the grouping and the row both read them.
    QList<std::optional<QDate>> days;
    QStringList dateTexts;
    QList<RecordingTimeGroupRows> groups;
    // Under the processing filter no time groups are made, and m_datesInOrder keeps what the last
    // other filter left in it.
    if (st.filter() != RecordingListFilter::processing) {
        days.reserve(meetings.size());
        dateTexts.reserve(meetings.size());
        // A refresh mostly hands over the rows it had in the same order: their dates are found by
        // place rather than looked up by id.
        std::vector<RowDates *> inOrder;
        inOrder.reserve(size_t(meetings.size()));
        for (qsizetype i = 0; i < meetings.size(); ++i) {
            const MeetingListItem &item = meetings.at(i);
            // The id is compared as well as the place. If A, B becomes N, A, B, no row matches its
            // old place and all three are looked up by id; the order stored afterwards fits again
            // at the next rebuild.
            RowDates *known = size_t(i) < m_datesInOrder.size() && m_datesInOrder[size_t(i)]->meetingId == item.meetingId
                                  ? m_datesInOrder[size_t(i)]
                                  : nullptr;
            RowDates &dates = datesFor(item, zonedNow, today, known);
            inOrder.push_back(&dates);
            days.append(dates.day);
            dateTexts.append(dates.text);
        }
        // Replaced only after the loop, which still reads the old order.
        m_datesInOrder = std::move(inOrder);
        // The grouping asks by row number and gets the days measured above; a row without a valid
        // date answers with none.
        groups = groupRecordingMeetingRows(meetings.size(), now, m_options.zone, [&days](qsizetype row) { return days.at(row); });
    }
    const bool anyProcessing = processingShown && !processing.isEmpty();
    if (!anyProcessing && uploads.isEmpty() && groups.isEmpty()) {
        // The list is called empty only once the filter has finished loading. Its entries are
        // cleared as well, so no old rows are left behind the other view.
        m_body->setCurrentWidget(st.filterLoading() ? m_listLoading : m_listEmpty);
        m_list->setEntries({});
        return;
    }
    m_body->setCurrentWidget(m_list);
    // Entries are built in place: moving thousands of them costs more than filling them.
    entries.reserve(meetings.size() + processing.size() + uploads.size() + 6);
    const auto addMeeting = [&](const MeetingListItem &item, const QString &dateText, bool processingRow) {
        // The reference holds only until the next entry is added, since growing the list may move
        // its entries.
        RecordingListEntry &entry = entries.emplaceBack();
        entry.kind = RecordingListEntry::Kind::meeting;
        entry.item = item;
        entry.dateText = dateText;
        entry.opensDetail = st.opensDetailFor(item);
        entry.selectionMode = st.selectionMode();
        entry.checked = st.selectedMeetingIds().contains(item.meetingId);
        // The active mark needs a row that can open its detail, and it is dropped in selection
        // mode, where rows show ticks instead.
        entry.active = !st.selectionMode() && entry.opensDetail && st.activeMeeting()
                       && st.activeMeeting()->meetingId == item.meetingId;
        // Only a failed row in the processing section offers a retry; the same status in a time
        // group gets no action.
        if (processingRow && !st.selectionMode() && isMeetingProcessingFailed(item.status))
            entry.actionLabel = s.calendarRetry();
        entry.actionBusy = st.retryingMeetingId() == item.meetingId;
    };
    // The 6 extra places reserved above fit the processing heading, the four time headings when
    // each comes once, and the footer.
    const auto addLabel = [&entries](const QString &label) {
        RecordingListEntry &entry = entries.emplaceBack();
        entry.kind = RecordingListEntry::Kind::label;
        entry.label = label;
    };
    if (anyProcessing || !uploads.isEmpty()) {
        addLabel(s.meetingFilterProcessingPlain());
        for (const RecordingUploadTask &task : uploads) {
            RecordingListEntry &entry = entries.emplaceBack();
            entry.kind = RecordingListEntry::Kind::upload;
            entry.task = task;
            // An upload's text is written at every rebuild, outside the cache that meetings use.
            entry.dateText = m_dates ? m_dates->format(s, task.createdAt, now) : QString();
        }
        if (processingShown) {
            for (const MeetingListItem &item : processing)
                addMeeting(item, datesFor(item, zonedNow, today).text, true);
        }
    }
    for (const RecordingTimeGroupRows &group : groups) {
        // Any key not named below falls under this label.
        QString label = s.meetingGroupEarlier();
        if (group.key == QLatin1String("thisWeek"))
            label = s.meetingGroupThisWeek();
        else if (group.key == QLatin1String("lastWeek"))
            label = s.meetingGroupLastWeek();
        else if (group.key == QLatin1String("thisMonth"))
            label = s.meetingGroupThisMonth();
        addLabel(label);
        // The row number fits both lists, because dateTexts was filled side by side with meetings.
        for (const qsizetype row : group.rows)
            addMeeting(meetings.at(row), dateTexts.at(row), false);
    }
    // Closes every list that has rows, even when nothing is loading, and carries the state and the
    // error of loading more.
    RecordingListEntry footer;
    footer.kind = RecordingListEntry::Kind::footer;
    footer.loadingMore = st.loadingMore();
    footer.loadMoreError = st.loadMoreError();
    entries.append(std::move(footer));
    m_list->setEntries(std::move(entries));
}

// Swaps the pane only when the thing it stands for changes, told by a key such as "meeting:42".
// State changes that leave the active meeting alone, such as a tick or a new page of rows, thus
// keep the detail widget as it is.
void RecordingPage::rebuildDetail()
{
    const RecordingPageState &st = *m_state;
    // An active meeting comes before a list error, so an open detail stays when reloading the list
    // fails.
    const QString wanted = st.activeMeeting() ? QStringLiteral("meeting:") + st.activeMeeting()->meetingId
                                              : (st.listError() ? QStringLiteral("error") : QStringLiteral("none"));
    if (wanted == m_detailFor && m_detailContent)
        return;
    m_detailFor = wanted;
    // Deleted later because this may run from a click inside that very widget: the retry button
    // below starts a load, whose state change can lead back here while the button's handler is
    // still running.
    if (m_detailContent)
        m_detailContent->deleteLater();
    const S s = windowTexts(this);
    QWidget *content = nullptr;
    if (st.activeMeeting()) {
        const MeetingListItem &meeting = *st.activeMeeting();
        if (m_options.detailFactory) {
            // The result is used without a test, so the factory must return a widget; its object
            // name is replaced below.
            content = m_options.detailFactory(meeting, m_detail);
        } else {
            content = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("doc")),
                                          .title = meetingDisplayTitle(s, meeting.title),
                                          .layout = VexoEmptyStateLayout::page},
                                         nullptr, m_detail);
        }
        content->setObjectName(QStringLiteral("meeting-detail-") + meeting.meetingId);
    } else if (st.listError()) {
        auto *retry = new VexoButton(s.meetingReload(), [this] { (void)m_state->loadFirstPage(); },
                                     {.variant = VexoButtonVariant::primary, .size = VexoControlSize::xs});
        retry->setObjectName(QStringLiteral("meeting-detail-retry-list"));
        content = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("wifi-off")), .title = *st.listError(),
                                      .layout = VexoEmptyStateLayout::page},
                                     retry, m_detail);
        content->setObjectName(QStringLiteral("meeting-detail-list-retry"));
    } else {
        content = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("doc")),
                                      .title = s.meetingSelectToView(),
                                      .layout = VexoEmptyStateLayout::page},
                                     nullptr, m_detail);
        content->setObjectName(QStringLiteral("meeting-detail-empty"));
    }
    m_detailContent = content;
    m_detailLayout->addWidget(content);
}

void RecordingPage::startRecording()
{
    QPointer<RecordingPage> alive(this);
    // Consent and launcher are copied in as arguments, because the options belong to the page and
    // may go with it during a wait.
    [](QPointer<RecordingPage> page, PageCheck consent, RecordLauncher launch) -> QCoro::Task<> {
        if (consent) {
            const bool agreed = co_await consent(page);
            if (!page || !agreed)
                co_return;
        }
        // Sent once consent is given, or at once when none is asked, and also without a launcher,
        // so a listener can act on it alone.
        emit page->startRecordingRequested();
        if (!launch)
            co_return;
        const std::optional<bool> opened = co_await launch();
        if (!page)
            co_return;
        // An answer without a value counts as a window that did not open.
        if (!opened.value_or(false)) {
            showVexoToast(page, windowTexts(page).meetingRecordOpenWindowFailed());
            co_return;
        }
        // The two loads run one after the other. The page is tested between them, as it may be
        // closed during the first.
        co_await page->m_state->loadFirstPage(false);
        if (page)
            co_await page->m_state->refreshUnfinishedProcessing();
    }(alive, m_options.recordingConsent, m_options.recordLauncher);
}

void RecordingPage::uploadRecording()
{
    // A press during the prechecks of an earlier one does nothing.
    if (m_uploadBusy || !m_uploads)
        return;
    QPointer<RecordingPage> alive(this);
    [](QPointer<RecordingPage> page) -> QCoro::Task<> {
        // A QCoro task runs at once up to its first wait, so the flag is set before
        // uploadRecording() returns and a second click finds it.
        page->setUploadBusy(true);
        const bool ok = co_await runUploadPrechecks(page);
        if (!page)
            co_return;
        // The flag covers the prechecks only. It falls before the answer is looked at, so the
        // buttons come back after a refusal too.
        page->setUploadBusy(false);
        if (!ok)
            co_return;
        page->m_add->close();
        // One turn of the event loop, so the menu is gone before the file dialog opens.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
        if (page)
            co_await pickAndQueueUploads(page);
    }(alive);
}

// Points are asked before the cloud's capacity, so a user stopped by the first never reaches the
// second.
QCoro::Task<bool> RecordingPage::runUploadPrechecks(QPointer<RecordingPage> page)
{
    // The check is copied out of the options, which may be destroyed with the page while it is
    // awaited.
    if (const PageCheck points = page->m_options.recordingPoints) {
        const bool agreed = co_await points(page);
        if (!page || !agreed)
            co_return false;
    }
    const QPointer<RecordingUploadTaskSource> uploads = page->m_uploads;
    if (!uploads)
        co_return false;
    const bool allowed = co_await uploads->precheckUpload(page);
    // A page closed during the check counts as a refusal.
    co_return page && allowed;
}

QCoro::Task<> RecordingPage::pickAndQueueUploads(QPointer<RecordingPage> page)
{
    // A file already being imported offers another pick, after the checks again.
    for (bool first = true; page; first = false) {
        // The first round skips the checks, because uploadRecording() has just run them; each
        // later pick has to pass them again.
        if (!first && !co_await runUploadPrechecks(page))
            co_return;
        const QPointer<RecordingUploadTaskSource> uploads = page->m_uploads;
        if (!uploads)
            co_return;
        const RecordingUploadPick pick = co_await uploads->pickAndStartUpload(page);
        if (!page)
            co_return;
        // A failure without a message ends quietly, and no failure offers another pick.
        if (pick.outcome == RecordingUploadPick::Outcome::failed) {
            if (!pick.message.isEmpty())
                showVexoToast(page, pick.message, {.tone = VexoTone::danger});
            co_return;
        }
        // Only a duplicate goes on to the question below. After a started import there is nothing
        // left to do here: its row arrives through the source's change signal.
        if (pick.outcome != RecordingUploadPick::Outcome::duplicate)
            co_return;
        OneShotSignal answered;
        QPointer<OneShotSignal> guard(&answered);
        // Shared with the dialog's callback, which may outlive this frame. It stays false unless
        // the user asks for another file.
        auto again = std::make_shared<bool>(false);
        showMeetingRecordingUploadDuplicateDialog(page, [guard, again](bool chooseAnother) {
            *again = chooseAnother;
            if (guard)
                guard->fire();
        });
        // An answer that came while the dialog was being shown has already fired the signal, and
        // waiting for it would not end.
        if (!answered.done())
            co_await nextSignal(&answered, &OneShotSignal::fired);
        if (!*again)
            co_return;
    }
}

// The add menu and the empty page both start uploads and either may be on show, so they are
// switched together.
void RecordingPage::setUploadBusy(bool busy)
{
    m_uploadBusy = busy;
    m_add->setUploadBusy(busy);
    m_empty->setUploadBusy(busy);
}

// Turns the dialog's callback into an answer that can be awaited.
QCoro::Task<bool> RecordingPage::confirmDelete(int count)
{
    OneShotSignal answered;
    QPointer<OneShotSignal> guard(&answered);
    // Stays false unless the user confirms: a dialog closed without an answer hands over no value,
    // which counts as no.
    auto agreed = std::make_shared<bool>(false);
    showVexoConfirmationDialog(this,
                               [count](const S &s) {
                                   return VexoConfirmationTexts{s.meetingDeleteTitle(count), s.meetingDeleteMessage(),
                                                                s.meetingDeleteConfirm(), s.meetingCancel()};
                               },
                               {.confirmVariant = VexoButtonVariant::danger},
                               [guard, agreed](std::optional<bool> result) {
                                   *agreed = result.value_or(false);
                                   // The answer is stored before this, since firing may resume the
                                   // waiting coroutine at once and it reads the answer then.
                                   if (guard)
                                       guard->fire();
                               });
    if (!answered.done())
        co_await nextSignal(&answered, &OneShotSignal::fired);
    // After the wait only this local is read and no member, so the page may be gone by now.
    co_return *agreed;
}

void RecordingPage::deleteSelected()
{
    QPointer<RecordingPage> alive(this);
    [](QPointer<RecordingPage> page) -> QCoro::Task<> {
        // Counted before the deletion, as the selection may be empty by the time the closing toast
        // names the number.
        const int count = int(page->m_state->selectedMeetingIds().size());
        // Each awaited task is named first: g++ 12 destroys the temporaries of a co_await expression twice,
        // and a second destruction of the confirmation's captured pointer broke the page's weak count.
        const auto confirm = [page](int n) -> QCoro::Task<bool> {
            // The state calls this when it wants the answer, so the page is tested again at that
            // point.
            if (!page)
                co_return false;
            QCoro::Task<bool> asking = page->confirmDelete(n);
            co_return co_await asking;
        };
        QCoro::Task<std::optional<QStringList>> deleting = page->m_state->deleteSelectedMeetings(confirm);
        const std::optional<QStringList> failed = co_await deleting;
        // No value ends without a toast. An empty list means that nothing failed, while a single
        // failed id is enough for the partial failure message.
        if (!page || !failed)
            co_return;
        const S s = windowTexts(page);
        if (!failed->isEmpty())
            showVexoToast(page, s.meetingDeletePartialFailed(), {.tone = VexoTone::danger});
        else
            showVexoToast(page, s.meetingDeletedCount(count));
    }(alive);
}

// Uses the same controller as the button, so a press on the button closes a menu opened here.
void RecordingPage::openFilterMenu()
{
    m_filterController->open();
}

void RecordingPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The placement was worked out from the direction at construction, so it is set again when the
    // layout turns between left-to-right and right-to-left.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_filterPopover->setPlacement(vexoBelowAtEnd(layoutDirection()));
}

} // namespace vexo
