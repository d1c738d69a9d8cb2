/*
 * Builds a recordings page for a test and hands it back once its first load is done. A test fills
 * the gateway with addRecording, sets the members that choose brightness, texts, canvas or
 * options, and then calls showPage, which reads them only while it builds. The page and the
 * first-page notifier work over one service, while the bus, the clock and the notifier stay within
 * the test's reach, so it can push events or refresh behind the page's back.
 */
#pragma once

#include "mock/manual_clock.h"
#include "pages/meetings/recording_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/recording_upload_tasks.h"
#include "services/push/silent_push_bus.h"
#include "tests/net/meeting/meeting_net_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_canvas_background.h"
#include "widgets/meetings/recording_list_view.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vexo::test {

inline const QTimeZone kPageZone("Asia/Shanghai");
inline const QDateTime kPageNow(QDate(2026, 12, 17), QTime(10, 0), kPageZone); // a Thursday

// The recordings page in a themed window over the stand-in gateway's meetings of one user, with
// the first-page cache in a private folder.
class RecordingPageUiTest : public MeetingServiceFixture
{
protected:
    // The window goes first because its page was handed raw pointers to the bus, the clock and the
    // base fixture's service. Resetting m_alive then makes every user id reader answer an empty
    // string without touching the fixture.
    void TearDown() override
    {
        window.reset();
        firstPage.reset();
        m_alive.reset();
        MeetingServiceFixture::TearDown();
    }

    void addRecording(const QString &id, const QDateTime &created, int summaryStatus = 1,
                      const QString &status = QStringLiteral("Completed"))
    {
        gateway::MeetingState::Meeting &meeting = addMeeting(id, 0, summaryStatus);
        meeting.status = status;
        // The text carries no offset, so the time is written in the machine's own zone: on a
        // machine set to UTC, kPageNow becomes "2026-12-17 02:00:00".
        meeting.createdAt = created.toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    RecordingPage *showPage(QSize size = QSize(900, 640), RecordingUploadTaskSource *uploads = nullptr)
    {
        MeetingListFirstPageNotifier::Sources cached;
        // The empty deleter leaves ownership with the fixture: dropping the last copy frees
        // nothing, and holding one does not keep the service alive.
        cached.service = std::shared_ptr<MeetingService>(service.get(), [](MeetingService *) {});
        cached.cache = std::make_unique<LocalDataCache>(cacheDir.path());
        // A fetch can finish after the test, while the application drains its events at exit.
        cached.userId = [this, alive = std::weak_ptr<int>(m_alive)] { return alive.expired() ? QString() : userId; };
        firstPage = std::make_shared<MeetingListFirstPageNotifier>(std::move(cached));
        RecordingPageSources sources;
        MeetingService *meetingService = service.get();
        sources.fetchMeetings = [meetingService](int pageId, int summaryStatus, QString device) {
            // An empty device string is passed on as no value at all.
            return meetingService->fetchMeetings(pageId, summaryStatus,
                                                 device.isEmpty() ? std::nullopt : std::optional<QString>(device));
        };
        sources.deleteMeeting = [meetingService](QString id) { return meetingService->deleteMeeting(std::move(id)); };
        sources.firstPage = firstPage;
        sources.bus = &bus;
        sources.clock = &clock;
        sources.userId = [this, alive = std::weak_ptr<int>(m_alive)] { return alive.expired() ? QString() : userId; };
        // A second call in one test destroys the earlier window here, so pointers to its page or
        // widgets must not be used afterwards.
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        if (messages)
            new WindowTextsScope(window.get(), *messages); // owned by window
        RecordingPage::Options options;
        options.zone = kPageZone;
        // A fixed now keeps the date labels stable: a recording made 600 seconds earlier reads
        // 09:50 today, whenever the test runs.
        options.now = [] { return kPageNow; };
        options.uploads = uploads;
        // Runs after the defaults are set, so a test's hook can replace any of them, the zone and
        // now included.
        if (adjustOptions)
            adjustOptions(options);
        auto *page = new RecordingPage(std::move(sources), std::move(options), window.get());
        if (onCanvas) {
            // Painted as the app's windows paint their ground, not by the palette.
            auto *canvas = new VexoCanvasBackground(window.get());
            canvas->setChild(page);
            layout->addWidget(canvas);
        } else {
            layout->addWidget(page);
        }
        window->show();
        settle(page);
        return page;
    }

    void settle(RecordingPage *page)
    {
        // Waits for both the first load and the processing probe, since rows of either may still
        // be missing after just one. The event pass that follows delivers what the state change
        // queued.
        waitUntil([page] { return !page->state().initialLoading() && page->state().processingProbed(); });
        QCoreApplication::processEvents();
    }

    void click(RecordingPage *page, const QString &key)
    {
        // A failed assertion returns from this helper only; the calling test runs on.
        const auto rect = page->listView()->keyRect(key);
        ASSERT_TRUE(rect) << key.toStdString();
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rect->center());
    }

    VexoBrightness brightness = VexoBrightness::light;
    // The window's texts; none: the built-in defaults.
    const MessageFacility *messages = nullptr;
    std::function<void(RecordingPage::Options &)> adjustOptions; // a test's own hooks
    bool onCanvas = false;
    QTemporaryDir cacheDir;
    std::shared_ptr<MeetingListFirstPageNotifier> firstPage;
    // Expires with the fixture: the readers handed out stop reading it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    SilentPushBus bus;
    ManualClock clock;
    std::unique_ptr<QWidget> window;
};

} // namespace vexo::test
