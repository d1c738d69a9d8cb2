#include "mock/manual_clock.h"
#include "pages/meetings/recording_page.h"
#include "services/meeting/recording_upload_tasks.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/push/silent_push_bus.h"
#include "tests/net/meeting/meeting_net_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/meetings/recording_list_view.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vexo;

namespace {

const QTimeZone kPageZone("Asia/Shanghai");
const QDateTime kPageNow(QDate(2026, 12, 17), QTime(10, 0), kPageZone); // a Thursday

// The recordings page in a themed window over the stand-in gateway's meetings of one user, with
// the first-page cache in a private folder.
class RecordingPageUiTest : public vexo::test::MeetingServiceFixture
{
protected:
    void TearDown() override
    {
        window.reset();
        firstPage.reset();
        MeetingServiceFixture::TearDown();
    }

    void addRecording(const QString &id, const QDateTime &created, int summaryStatus = 1,
                      const QString &status = QStringLiteral("Completed"))
    {
        gateway::MeetingState::Meeting &meeting = addMeeting(id, 0, summaryStatus);
        meeting.status = status;
        meeting.createdAt = created.toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    RecordingPage *showPage(QSize size = QSize(900, 640), RecordingUploadTaskSource *uploads = nullptr)
    {
        MeetingListFirstPageNotifier::Sources cached;
        cached.service = std::shared_ptr<MeetingService>(service.get(), [](MeetingService *) {});
        cached.cache = std::make_unique<LocalDataCache>(cacheDir.path());
        cached.userId = [this] { return userId; };
        firstPage = std::make_shared<MeetingListFirstPageNotifier>(std::move(cached));
        RecordingPageSources sources;
        MeetingService *meetingService = service.get();
        sources.fetchMeetings = [meetingService](int pageId, int summaryStatus, QString device) {
            return meetingService->fetchMeetings(pageId, summaryStatus,
                                                 device.isEmpty() ? std::nullopt : std::optional<QString>(device));
        };
        sources.firstPage = firstPage;
        sources.bus = &bus;
        sources.clock = &clock;
        sources.userId = [this] { return userId; };
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        RecordingPage::Options options;
        options.zone = kPageZone;
        options.now = [] { return kPageNow; };
        options.uploads = uploads;
        auto *page = new RecordingPage(std::move(sources), std::move(options), window.get());
        layout->addWidget(page);
        window->show();
        settle(page);
        return page;
    }

    void settle(RecordingPage *page)
    {
        vexo::test::waitUntil([page] { return !page->state().initialLoading() && page->state().processingProbed(); });
        QCoreApplication::processEvents();
    }

    void click(RecordingPage *page, const QString &key)
    {
        const auto rect = page->listView()->keyRect(key);
        ASSERT_TRUE(rect) << key.toStdString();
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rect->center());
    }

    QTemporaryDir cacheDir;
    std::shared_ptr<MeetingListFirstPageNotifier> firstPage;
    SilentPushBus bus;
    ManualClock clock;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(RecordingPageUiTest, ShowsTheProcessingSectionThenTheTimeGroups)
{
    addRecording(QStringLiteral("old"), kPageNow.addDays(-60));
    addRecording(QStringLiteral("monday"), QDateTime(QDate(2026, 12, 14), QTime(9, 5), kPageZone));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-600), 0, QStringLiteral("TranscriptFailed"));
    RecordingPage *page = showPage();
    EXPECT_EQ(page->pageView(), QStringLiteral("master-detail"));
    QStringList shown;
    for (const RecordingListEntry &entry : page->listView()->entries()) {
        if (entry.kind == RecordingListEntry::Kind::label)
            shown << entry.label;
        else if (entry.kind == RecordingListEntry::Kind::meeting)
            shown << entry.item.meetingId + QLatin1Char(' ') + entry.dateText;
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("正在处理"), QStringLiteral("run 今天 09:50"), QStringLiteral("本周"),
                                  QStringLiteral("monday 本周一 09:05"), QStringLiteral("更早"),
                                  QStringLiteral("old 10月18日 10:00")}));
    // The failed processing row offers its retry; the newest transcribed meeting is open.
    EXPECT_TRUE(page->listView()->keyRect(QStringLiteral("meeting-processing-action-run")));
    ASSERT_TRUE(page->state().activeMeeting());
    EXPECT_EQ(page->state().activeMeeting()->meetingId, QStringLiteral("monday"));
    EXPECT_TRUE(page->detailPane()->findChild<QWidget *>(QStringLiteral("meeting-detail-monday")));
}

TEST_F(RecordingPageUiTest, TappingARowOpensItsDetailButAProcessingRowDoesNot)
{
    addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
    addRecording(QStringLiteral("b"), kPageNow.addSecs(-7200));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-60), 0, QStringLiteral("Transcribing"));
    RecordingPage *page = showPage();
    QSignalSpy opened(page, &RecordingPage::openMeetingDetail);
    click(page, QStringLiteral("meeting-card-b"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("b"));
    click(page, QStringLiteral("meeting-card-b"));
    EXPECT_EQ(opened.size(), 1) << "the same meeting again is no new opening";
    click(page, QStringLiteral("meeting-card-run"));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(page->state().activeMeeting()->meetingId, QStringLiteral("b"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->detailPane()->findChild<QWidget *>(QStringLiteral("meeting-detail-b")));
}

TEST_F(RecordingPageUiTest, ASilentFirstPageRefreshKeepsFurtherPagesAndTheScrollPosition)
{
    for (int i = 0; i < 35; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-40).addSecs(3600 * i));
    RecordingPage *page = showPage(QSize(900, 500));
    // Scrolling to the end loads the second page.
    QScrollBar *bar = page->listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    vexo::test::waitUntil([page] { return page->state().pageId() == 2 && !page->state().loadingMore(); });
    ASSERT_EQ(page->state().meetings().size(), 35);
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum() - 100);
    const int offset = bar->value();

    // A push makes the first page refresh silently, and one meeting of it was renamed meanwhile.
    meetings().find(userId, QStringLiteral("m30"))->title = QStringLiteral("Renamed");
    run(firstPage->refreshSilently());
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().meetings().size(), 35);
    EXPECT_EQ(page->state().pageId(), 2);
    EXPECT_EQ(bar->value(), offset);
    const qsizetype renamed = std::find_if(page->state().meetings().begin(), page->state().meetings().end(),
                                           [](const MeetingListItem &row) { return row.meetingId == QLatin1String("m30"); })
                              - page->state().meetings().begin();
    EXPECT_EQ(page->state().meetings().at(renamed).title, QStringLiteral("Renamed"));
}

TEST_F(RecordingPageUiTest, WithoutAnyRecordingTheEmptyStateOffersToRecord)
{
    RecordingPage *page = showPage();
    EXPECT_EQ(page->pageView(), QStringLiteral("meeting-records-empty"));
    QSignalSpy asked(page, &RecordingPage::startRecordingRequested);
    auto *record = page->findChild<QWidget *>(QStringLiteral("meeting-empty-start-recording"));
    ASSERT_TRUE(record);
    QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center());
    EXPECT_EQ(asked.size(), 1);

    // A meeting created elsewhere arrives by push and shows in the processing section.
    SilentPushEvent event;
    event.kind = QStringLiteral("meeting");
    event.action = QStringLiteral("created");
    event.params = {{"meetingId", "fresh"}, {"title", "Fresh"}, {"pipelineStatus", "Transcribing"}};
    bus.publish(event);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->pageView(), QStringLiteral("master-detail"));
    EXPECT_TRUE(page->listView()->keyRect(QStringLiteral("meeting-card-fresh")));
}

namespace {

// Running imports as the audio import reports them.
class ListedUploads final : public RecordingUploadTaskSource
{
public:
    QList<RecordingUploadTask> list;
    QStringList calls;

    QList<RecordingUploadTask> tasks() const override { return list; }
    void cancel(const QString &id) override { calls << QStringLiteral("cancel ") + id; }
    void retry(const QString &id) override { calls << QStringLiteral("retry ") + id; }
};

} // namespace

TEST_F(RecordingPageUiTest, UploadRowsLeadTheProcessingSectionWithTheirActions)
{
    addRecording(QStringLiteral("t1"), kPageNow.addSecs(-3600));
    ListedUploads uploads;
    uploads.list = {{.id = QStringLiteral("u1"), .fileName = QStringLiteral("interview.m4a"), .createdAt = kPageNow,
                     .progress = 0.42, .phase = RecordingUploadPhase::uploading},
                    {.id = QStringLiteral("u2"), .fileName = QStringLiteral("call.mp3"), .createdAt = kPageNow,
                     .progress = 0, .phase = RecordingUploadPhase::failed}};
    RecordingPage *page = showPage(QSize(900, 640), &uploads);
    EXPECT_EQ(page->listView()->entries().first().label, QStringLiteral("正在处理"));
    EXPECT_TRUE(page->listView()->keyRect(QStringLiteral("meeting-upload-row-u1")));
    click(page, QStringLiteral("meeting-upload-cancel-u1"));
    click(page, QStringLiteral("meeting-upload-retry-u2"));
    click(page, QStringLiteral("meeting-upload-cancel-u2"));
    EXPECT_EQ(uploads.calls, (QStringList{"cancel u1", "retry u2", "cancel u2"}));
    // Another filter than every recording or processing shows no upload rows.
    run(page->state().selectFilter(RecordingListFilter::meeting));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->listView()->keyRect(QStringLiteral("meeting-upload-row-u1")));
}
