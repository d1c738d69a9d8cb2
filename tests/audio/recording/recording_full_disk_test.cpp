// The recording window on a drive that really fills up: a small filesystem of the test's own (see
// scripts/with_small_disk.sh), the window's own free-space probe, and the gap it writes while the
// stream is down. Skipped where no such filesystem was given.

#include "bootstrap/window_appearance.h"
#include "i18n/message_facility.h"
#include "pages/record/meeting_record_sub_window.h"
#include "platform/engine/engine_window.h"
#include "platform/engine/window_broker.h"
#include "services/auth/auth_session_bridge.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "tests/audio/recording/recording_window_fixture.h"
#include "tools/gateway/object_store_state.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_blocking_panel.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStorageInfo>
#include <QUuid>

namespace vexo {
namespace {

using test::waitUntil;

class RecordingFullDisk : public test::RecordingWindowFixture
{
protected:
    void SetUp() override
    {
        const QString disk = qEnvironmentVariable("VEXO_TEST_SMALL_DISK");
        if (disk.isEmpty())
            GTEST_SKIP() << "needs a small filesystem of its own: run under scripts/with_small_disk.sh";
        const QStorageInfo storage(disk);
        ASSERT_TRUE(storage.isValid() && storage.rootPath() == QDir(disk).absolutePath())
            << disk.toStdString() << " is not a filesystem of its own";
        ASSERT_LT(storage.bytesTotal(), 256LL * 1024 * 1024) << "not a small filesystem";
        // More than the warning mark free at the start, so only the fill below brings the alert.
        ASSERT_GT(storage.bytesAvailable(), 60'000'000);
        dataHome = QDir(disk).filePath(QStringLiteral("data-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(dataHome));
        filler = QDir(disk).filePath(QStringLiteral("filler-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        // The app's data folder, with its gap store, on the small drive; its real probe watches it.
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        setsFreeSpace = false;
        started = true;
        RecordingWindowFixture::SetUp();
    }
    void TearDown() override
    {
        if (!started)
            return;
        RecordingWindowFixture::TearDown();
        QFile::remove(filler);
        QDir(dataHome).removeRecursively();
    }

    // The bytes of gap audio the window's store holds on the drive, the open gap's part file included.
    [[nodiscard]] qint64 storedGapBytes() const
    {
        qint64 bytes = 0;
        QDirIterator it(dataHome, {QStringLiteral("*.pcm"), QStringLiteral("*.part")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            bytes += QFileInfo(it.next()).size();
        return bytes;
    }
    // Takes every free byte, as another program writing to the drive would; true once the drive
    // itself refused a write.
    [[nodiscard]] bool fillTheDrive() const
    {
        QFile out(filler);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(64 * 1024, 'x');
        while (out.write(block) == block.size()) {
        }
        // What a small block still fits, until nothing does.
        const QByteArray small(512, 'x');
        while (out.error() == QFileDevice::NoError || out.error() == QFileDevice::ResourceError) {
            out.unsetError();
            if (out.write(small) != small.size())
                break;
        }
        return out.error() == QFileDevice::ResourceError || out.error() == QFileDevice::WriteError;
    }

    // Fills the drive, has the object store refuse uploads and ends with "end and save": the audio
    // position captured, once the stop is over with audio held only in memory; 0 where it failed.
    qint64 endAndSaveWhileTheStoreRefuses()
    {
        MeetingRecordSession &session = live->session();
        if (!recordUntilTheDriveIsFull())
            return 0;
        const qint64 captured = session.audioPositionMs();
        using Fault = gateway::ObjectStoreState::Fault;
        gateway().areaState<gateway::ObjectStoreState>().addFault(
            Fault{Fault::Action::status, gateway::ObjectStoreState::Kind::any, 1'000'000, 503});
        hub().refuseHandshakes(0);
        onWindow([&] { (void)session.blockingSecondary(); });
        if (!waitUntil([&] { return session.phase() == MeetingRecordPhase::idle && !session.saving(); }, 60'000))
            return 0;
        EXPECT_EQ(session.blockingKind(), MeetingRecordBlockingKind::handoff);
        EXPECT_LT(hub().audioReport(meetingId).endMs, captured) << "the held audio went up through a refusing store";
        return captured;
    }

    // Records, loses the service, and lets the gap grow on the drive until the drive is full and
    // the window's own probe has paused the recording: true once it shows its overlay.
    [[nodiscard]] bool recordUntilTheDriveIsFull()
    {
        MeetingRecordSession &session = live->session();
        if (!startWithLiveText())
            return false;
        meetingId = session.meetingId().value_or(QString());
        EXPECT_EQ(session.storageAlert(), MeetingLocalStorageAlert::none);
        hub().refuseHandshakes(503);
        hub().dropAll();
        if (!waitUntil([&] { return session.networkOffline() || session.serviceUnavailable(); }, 20'000))
            return false;
        EXPECT_TRUE(waitUntil([&] { return storedGapBytes() >= 36 * kMeetingFrameBytes; }, 20'000))
            << "the gap never reached the drive";
        EXPECT_TRUE(fillTheDrive()) << "the drive never refused a write";
        writtenBeforeFull = storedGapBytes();
        EXPECT_TRUE(waitUntil([&] { return session.phase() == MeetingRecordPhase::paused; },
                              int(MeetingRecordSession::diskProbeIntervalMs) + 10'000))
            << "the recording went on over a full drive";
        EXPECT_EQ(session.storageAlert(), MeetingLocalStorageAlert::exhausted);
        return session.blockingKind() == MeetingRecordBlockingKind::localSavePaused;
    }
    QString dataHome;
    QString filler;
    QString meetingId;
    qint64 writtenBeforeFull = 0;
    bool started = false;
};

// The stream goes, the recording writes its gap to the drive, and the drive fills up: the window's
// own probe pauses the recording under the overlay that says so, and "End and save" with the drive
// still full ends the recording cleanly: what the drive took and what it refused (held in memory)
// both reach the server, which then holds every frame captured, once.
TEST_F(RecordingFullDisk, EndingOnAFullDriveStopsCleanlyAndKeepsWhatTheDriveTook)
{
    test::SteppedTonePlayer speech(77u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(recordUntilTheDriveIsFull());
    EXPECT_GE(storedGapBytes(), writtenBeforeFull) << "audio the drive had taken was lost";

    // Told in the window's own words, with the ways out.
    WindowTextsScope texts(&body, context->messages());
    MeetingRecordBlockingPanel panel(&session, {}, &body);
    const S s = S::of(context->messages());
    const QStringList shown = panel.shownTexts();
    EXPECT_TRUE(shown.contains(s.meetingLocalSavePausedTitle())) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(s.meetingLocalSavePausedMessage())) << shown.join(u'|').toStdString();
    ASSERT_NE(panel.primaryButton(), nullptr);
    ASSERT_NE(panel.secondaryButton(), nullptr);
    EXPECT_EQ(panel.primaryButton()->label(), s.meetingRetry());
    EXPECT_EQ(panel.secondaryButton()->label(), s.meetingLocalSavePausedSecondary());

    // The service answers again; the drive stays full.
    const qint64 captured = session.audioPositionMs();
    hub().refuseHandshakes(0);
    onWindow([&] { (void)session.blockingSecondary(); });
    ASSERT_TRUE(waitUntil([&] { return session.phase() == MeetingRecordPhase::idle && !session.saving(); }, 60'000))
        << "phase " << meetingRecordPhaseName(session.phase()).toStdString();
    EXPECT_EQ(session.audioPositionMs(), captured) << "audio was captured after the pause";
    EXPECT_GT(hub().frameCount(meetingId), 0);
    const gateway::MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first)
                                        << " of " << report.holes.size();
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(report.endMs, captured);
    EXPECT_GE(qint64(report.backfilledFrames) * kMeetingFrameBytes, writtenBeforeFull)
        << "the gap's part on the drive never reached the server";
    // Sent, so nothing stays behind for a later start to send again.
    EXPECT_EQ(storedGapBytes(), 0);
}

// The user frees space and tries again once the service is back: the recording goes on, the gap the
// drive refused is written after all, and the stop leaves the server every frame captured, the gap
// included, once.
TEST_F(RecordingFullDisk, RoomAgainResumesAndTheWholeRecordingReachesTheServer)
{
    test::SteppedTonePlayer speech(78u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(recordUntilTheDriveIsFull());

    // Room again, and the service with it (a resume goes on the stream it resumes): "Try again".
    ASSERT_TRUE(QFile::remove(filler));
    hub().refuseHandshakes(0);
    onWindow([&] { (void)session.blockingPrimary(); });
    ASSERT_TRUE(waitUntil([&] { return session.phase() == MeetingRecordPhase::recording; }, 20'000))
        << "the recording stayed paused with room on the drive";
    EXPECT_FALSE(session.blockingKind().has_value());
    EXPECT_NE(session.storageAlert(), MeetingLocalStorageAlert::exhausted);
    ASSERT_TRUE(waitUntil([&] { return !session.networkOffline() && !session.serviceUnavailable(); },
                          int(MeetingRecordSession::recoveryRetryMaxMs) + 10'000));
    (void)waitUntil([] { return false; }, 2'000);
    // The stop button and its dialog's "end and transcribe".
    prompts->stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    onWindow([&] { (void)session.confirmStop(); });
    ASSERT_TRUE(waitUntil([&] { return session.phase() == MeetingRecordPhase::idle && !session.saving(); }, 60'000));
    const gateway::MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(report.endMs, session.audioPositionMs());
    EXPECT_GT(report.backfilledFrames, 0);
}

// "End and save" on a full drive while the object store refuses uploads: the audio only in memory
// is not lost with the window. Closing the window tries the drive and the server again and, while
// neither takes it, asks; "Try again" once the store takes uploads sends it, and the server then
// holds every frame captured, once.
TEST_F(RecordingFullDisk, AudioTheUploadAfterTheStopMissedIsTriedAgainBeforeTheWindowGoes)
{
    test::SteppedTonePlayer speech(79u);
    MeetingRecordSession &session = live->session();
    const qint64 captured = endAndSaveWhileTheStoreRefuses();
    ASSERT_GT(captured, 0);
    auto &objects = gateway().areaState<gateway::ObjectStoreState>();

    // The close: the drive is still full and the store still refuses, so the window asks; while it
    // asks the store recovers, and "Try again" sends the audio before the window goes.
    prompts->heldAudioAnswers.push_back(true);
    prompts->onHeldAudioPrompt = [&] { objects.clearFaults(); };
    onWindow([&] { (void)session.handleBack(); });
    ASSERT_TRUE(waitUntil([&] { return prompts->heldAudioPrompts == 1 && !session.closeVetoed(); }, 60'000))
        << "prompts " << prompts->heldAudioPrompts;
    (void)waitUntil([&] { return hub().audioReport(meetingId).endMs == captured; }, 10'000);
    const gateway::MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(report.endMs, captured);
    EXPECT_EQ(prompts->heldAudioPrompts, 1) << "asked again after the audio was sent";
    EXPECT_EQ(storedGapBytes(), 0);
}

// Closing the question with its icon answers neither: the window stays, the audio with it, and a
// later close asks again.
TEST_F(RecordingFullDisk, TheQuestionsCloseIconKeepsTheWindowAndItsAudio)
{
    test::SteppedTonePlayer speech(80u);
    MeetingRecordSession &session = live->session();
    const qint64 captured = endAndSaveWhileTheStoreRefuses();
    ASSERT_GT(captured, 0);

    prompts->heldAudioAnswers.push_back(std::nullopt);
    onWindow([&] { (void)session.handleBack(); });
    ASSERT_TRUE(waitUntil([&] { return prompts->heldAudioPrompts == 1 && !session.closeVetoed(); }, 60'000))
        << "prompts " << prompts->heldAudioPrompts;
    (void)waitUntil([] { return false; }, 1'000);
    EXPECT_FALSE(exit->exiting()) << "the window went with the audio only in memory";
    EXPECT_LT(hub().audioReport(meetingId).endMs, captured);

    // The store takes uploads again: the next close sends the audio and goes without asking.
    gateway().areaState<gateway::ObjectStoreState>().clearFaults();
    onWindow([&] { (void)session.handleBack(); });
    ASSERT_TRUE(waitUntil([&] { return exit->exiting(); }, 60'000));
    (void)waitUntil([&] { return hub().audioReport(meetingId).endMs == captured; }, 10'000);
    EXPECT_EQ(hub().audioReport(meetingId).endMs, captured);
    EXPECT_EQ(prompts->heldAudioPrompts, 1);
}

// The session is lost (the main window signed out) while audio the disk refused lives only in
// memory: the window does not go with it. It asks; closing the question only asks again, and
// "Try again" once the drive has room writes the audio to the drive before the window goes.
TEST_F(RecordingFullDisk, ASessionLostWhileAudioIsOnlyInMemoryStoresItBeforeTheWindowGoes)
{
    test::SteppedTonePlayer speech(81u);
    const qint64 captured = endAndSaveWhileTheStoreRefuses();
    ASSERT_GT(captured, 0);
    const qint64 storedBefore = storedGapBytes();

    prompts->heldAudioAnswers.push_back(std::nullopt);
    prompts->heldAudioAnswers.push_back(true);
    prompts->onHeldAudioPrompt = [&] {
        if (prompts->heldAudioPrompts == 2)
            QFile::remove(filler); // room again while the second question shows
    };
    onWindow([&] { (void)exit->endForLostSession(); });
    ASSERT_TRUE(waitUntil([&] { return exit->exiting(); }, 60'000))
        << "the window never went; prompts " << prompts->heldAudioPrompts;
    EXPECT_EQ(prompts->heldAudioPrompts, 2) << "the window went without asking, or its close icon let it go";
    EXPECT_GT(storedGapBytes(), storedBefore) << "the audio held in memory never reached the drive";
}

// The recording window as the app starts it: its own start-up under its native window, with its
// session guard, its dialogs and its close; beside it a main window over the same stored sign-in,
// hearing what the recording window reports on the session channel.
class RecordingFullDiskStartedWindow : public RecordingFullDisk
{
protected:
    void SetUp() override
    {
        const QString arguments = MeetingWindowArguments::meetingRecord({}, {}).toArguments();
        broker.addWindow(0, &mainWindow);
        broker.addWindow(2, &recordWindow, arguments);
        mainWindows = broker.managerFor(0);
        recordWindows = broker.managerFor(2);
        windowManager = recordWindows.get();
        authChannel = sessions.channelFor(2);
        mainAuthChannel = sessions.channelFor(0);
        recordWindow.show();
        RecordingFullDisk::SetUp();
    }
    void TearDown() override
    {
        // The window's body goes as the window's root takes it down: the page with its live meeting.
        if (live)
            QCoro::waitFor(live->session().prepareWindowExitTeardown());
        live = nullptr;
        delete body.findChild<QWidget *>(QStringLiteral("meetingRecordBody"), Qt::FindDirectChildrenOnly);
        delete texts;
        RecordingFullDisk::TearDown();
        mainContext.reset();
    }
    void openWindow() override
    {
        AppContext::Options options{prefs, gatewaySettings(), 0, {}};
        options.windows = mainWindows.get();
        mainContext = std::make_unique<AppContext>(std::move(options));
        // The environment the app's start-up reads, as the recording window's start-up reads it.
        ASSERT_TRUE(mainContext->constants().loadPersistedEnv());
        mainAuth = installAuth(*mainContext);
        AuthSessionBridge &bridge = AuthSessionRuntime::of(*mainContext)->bridge();
        bridge.registerMainWindow();
        bridge.setMainHandler([this](bool) { ++sessionLostReports; });
        ASSERT_TRUE(QCoro::waitFor(mainAuth->tryRestoreSession(false, false)));

        // The window's root, with its texts and style, as the app's window root gives them.
        texts = new WindowTextsScope(&body, context->messages()); // owned by body, deleted first
        WindowAppearance::of(*context).attachTo(&body);
        body.resize(1280, 800);
        body.show();
        MeetingRecordSubWindowHooks hooks;
        hooks.createAuthService = [](AppContext &window, std::shared_ptr<ApiService> api) {
            return AuthSessionRuntime::of(window)->createAuthService(std::move(api));
        };
        const StepResult failed = QCoro::waitFor(runMeetingRecordSubWindow(*context, context->windowArguments(), &body, hooks));
        ASSERT_FALSE(failed.has_value()) << failed->toStdString();
        live = body.findChild<MeetingRecordWindowSession *>();
        exit = context->findChild<MeetingRecordSubWindowExitCoordinator *>();
        ASSERT_NE(live, nullptr);
        ASSERT_NE(exit, nullptr);
    }

    // The question the window shows over its page, when one is open.
    [[nodiscard]] VexoDesktopDialogPanel *openQuestion() const
    {
        for (VexoDialogRoute *route : body.findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed())
                return route->findChild<VexoDesktopDialogPanel *>();
        }
        return nullptr;
    }
    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // "End and save" with the store's fault on every upload of the save, and the window manager's
    // close twice while it saves: false when the save was over before the first close came.
    [[nodiscard]] bool endAndSaveClosingTwiceMeanwhile(const gateway::ObjectStoreState::Fault &uploads)
    {
        MeetingRecordSession &session = live->session();
        gateway().areaState<gateway::ObjectStoreState>().addFault(uploads);
        hub().refuseHandshakes(0);
        onWindow([&session] { (void)session.blockingSecondary(); });
        if (!waitUntil([&] { return session.saving(); }, 10'000))
            return false;
        onWindow([this] { recordWindow.close(); });
        (void)waitUntil([] { return false; }, 300);
        if (!session.saving())
            return false;
        onWindow([this] { recordWindow.close(); });
        (void)waitUntil([] { return false; }, 300);
        return true;
    }
    // The server holds every frame captured, once.
    void expectEveryFrameOnTheServerOnce(qint64 captured)
    {
        const gateway::MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
        EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
        EXPECT_EQ(report.duplicates, 0);
        EXPECT_EQ(report.conflicts, 0);
        EXPECT_EQ(report.endMs, captured);
    }

    engine::WindowBroker broker{engine::EngineProject{}};
    engine::EngineWindow mainWindow;
    engine::EngineWindow recordWindow;
    std::unique_ptr<engine::WindowManager> mainWindows;
    std::unique_ptr<engine::WindowManager> recordWindows;
    InProcessAuthSessionHub sessions;
    std::unique_ptr<AppContext> mainContext;
    std::shared_ptr<AuthService> mainAuth;
    WindowTextsScope *texts = nullptr;
    int sessionLostReports = 0;
};

// The main window signs out while audio the drive refused lives only in the recording window's
// memory. Once the recording window has read the stored sign-in again (none is left), its next
// request finds no session: the window's own session guard tells the main window and ends the
// window, but only after its question; the question's close icon only asks again, and "Try again"
// once the drive has room writes the audio to the drive before the window closes.
TEST_F(RecordingFullDiskStartedWindow, ASignOutInTheMainWindowEndsTheRecordingWindowOnlyOnceItsAudioIsSafe)
{
    test::SteppedTonePlayer speech(82u);
    const qint64 captured = endAndSaveWhileTheStoreRefuses();
    ASSERT_GT(captured, 0);
    const qint64 storedBefore = storedGapBytes();

    // The main window signs out: the stored sign-in goes and the stand-in revokes the token.
    ASSERT_FALSE(QCoro::waitFor(mainAuth->signOut()).has_value());
    const std::shared_ptr<AuthService> windowAuth = context->providers().read(authServiceProvider);
    EXPECT_FALSE(QCoro::waitFor(windowAuth->tryRestoreSession(false, false)));
    context->http().refreshHeaderCache();
    onWindow([this] { (void)context->http().get(QStringLiteral("/quarnasst-meeting/v2/meeting/list")); });

    VexoDesktopDialogPanel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr; }, 60'000))
        << "no question; the window " << (recordWindow.isVisible() ? "stayed" : "went");
    const S s = S::of(context->messages());
    QStringList shown;
    for (const QLabel *label : question->findChildren<QLabel *>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(s.meetingHeldAudioUnsentTitle())) << shown.join(u'|').toStdString();
    EXPECT_EQ(sessionLostReports, 1) << "the main window was not told";
    EXPECT_TRUE(recordWindow.isVisible()) << "the window went before its audio was safe";

    // Its close icon: the window cannot stay without a session, so it asks again.
    const QPointer<VexoDesktopDialogPanel> first(question);
    click(question->closeButton());
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr && (!first || question != first.data()); }, 60'000));
    EXPECT_TRUE(recordWindow.isVisible());

    // Room on the drive again: "Try again" writes the audio there, and the window closes.
    ASSERT_TRUE(QFile::remove(filler));
    click(question->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return !recordWindow.isVisible(); }, 60'000)) << "the window never closed";
    EXPECT_GT(storedGapBytes(), storedBefore) << "the audio held in memory never reached the drive";
    EXPECT_EQ(openQuestion(), nullptr);
}

// The session is lost while the question of an ordinary close is up (the window manager's close
// after a stop that left audio the drive refused in memory): that question now decides the window's
// end. Its close icon no longer puts the close off but asks again, and "Try again" once the drive
// has room writes the audio there and the window closes, leaving no question behind.
TEST_F(RecordingFullDiskStartedWindow, ASessionLostWhileACloseAsksAboutTheAudioEndsTheWindowOnceTheAudioIsSafe)
{
    test::SteppedTonePlayer speech(87u);
    const qint64 captured = endAndSaveWhileTheStoreRefuses();
    ASSERT_GT(captured, 0);
    const qint64 storedBefore = storedGapBytes();

    onWindow([this] { recordWindow.close(); });
    VexoDesktopDialogPanel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr; }, 60'000))
        << "the close asked nothing; the window " << (recordWindow.isVisible() ? "stayed" : "went");
    const QPointer<VexoDesktopDialogPanel> closeQuestion(question);

    // The main window signs out; the window's next request finds no session.
    ASSERT_FALSE(QCoro::waitFor(mainAuth->signOut()).has_value());
    const std::shared_ptr<AuthService> windowAuth = context->providers().read(authServiceProvider);
    EXPECT_FALSE(QCoro::waitFor(windowAuth->tryRestoreSession(false, false)));
    context->http().refreshHeaderCache();
    onWindow([this] { (void)context->http().get(QStringLiteral("/quarnasst-meeting/v2/meeting/list")); });
    ASSERT_TRUE(waitUntil([&] { return sessionLostReports == 1; }, 30'000)) << "the main window was not told";
    (void)waitUntil([] { return false; }, 1'000);
    EXPECT_TRUE(recordWindow.isVisible()) << "the window went before its audio was safe";
    ASSERT_TRUE(closeQuestion) << "the question went with the session";
    EXPECT_EQ(openQuestion(), closeQuestion.data());

    // Its close icon: the window can no longer stay, so it asks again instead of putting the close off.
    click(closeQuestion->closeButton());
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr && (!closeQuestion || question != closeQuestion.data()); },
                          30'000))
        << "no question after its close icon; the window " << (recordWindow.isVisible() ? "stayed without a session" : "went");
    EXPECT_TRUE(recordWindow.isVisible());

    ASSERT_TRUE(QFile::remove(filler));
    click(question->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return !recordWindow.isVisible(); }, 60'000)) << "the window never closed";
    EXPECT_GT(storedGapBytes(), storedBefore) << "the audio held in memory never reached the drive";
    EXPECT_EQ(openQuestion(), nullptr);
}

// The window manager's close of the window after a stop whose upload missed the audio the drive
// refused: the window's close event brings up its question; "Exit anyway" lets the window go with
// that audio, and with nothing else of the recording: what the drive took stays for later.
TEST_F(RecordingFullDiskStartedWindow, TheWindowManagersCloseAsksAndExitAnywayLetsTheWindowGo)
{
    test::SteppedTonePlayer speech(83u);
    const qint64 captured = endAndSaveWhileTheStoreRefuses();
    ASSERT_GT(captured, 0);
    const qint64 stored = storedGapBytes();
    ASSERT_GT(stored, 0);

    QElapsedTimer asked;
    asked.start();
    onWindow([this] { recordWindow.close(); });
    VexoDesktopDialogPanel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr; }, 60'000))
        << "the close asked nothing; the window " << (recordWindow.isVisible() ? "stayed" : "went");
    EXPECT_LT(asked.elapsed(), 15'000) << "the question took " << asked.elapsed() << " ms to come";
    EXPECT_TRUE(recordWindow.isVisible());

    click(question->secondaryButton());
    ASSERT_TRUE(waitUntil([&] { return !recordWindow.isVisible(); }, 30'000)) << "\"Exit anyway\" kept the window";
    EXPECT_EQ(sessionLostReports, 0);
    EXPECT_LT(hub().audioReport(meetingId).endMs, captured);
    EXPECT_GE(storedGapBytes(), stored) << "what the drive took went with the window";
}

// The window manager's close of the window while "End and save" runs (every upload held 2 s by
// the store, and room on the drive again) changes nothing: the save finishes and the window stays
// on its handoff panel. A close after that leaves: nothing of the recording lives only in memory,
// so the window goes without a question.
TEST_F(RecordingFullDiskStartedWindow, ACloseWhileTheRecordingSavesIsIgnoredAndACloseAfterTheSaveLetsTheWindowGo)
{
    test::SteppedTonePlayer speech(84u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(recordUntilTheDriveIsFull());
    const qint64 captured = session.audioPositionMs();
    ASSERT_TRUE(QFile::remove(filler));
    using Fault = gateway::ObjectStoreState::Fault;
    const Fault heldUploads{Fault::Action::delay, gateway::ObjectStoreState::Kind::any, 1'000'000, 0, 2'000};
    ASSERT_TRUE(endAndSaveClosingTwiceMeanwhile(heldUploads))
        << "the save was over before the close came";
    EXPECT_TRUE(recordWindow.isVisible()) << "the window went while it saved";

    ASSERT_TRUE(waitUntil([&] { return !session.saving(); }, 60'000)) << "the save never finished";
    (void)waitUntil([] { return false; }, 1'500);
    EXPECT_TRUE(recordWindow.isVisible()) << "a close sent while saving closed the window after the save";
    EXPECT_FALSE(exit->exiting());
    EXPECT_EQ(session.blockingKind(), MeetingRecordBlockingKind::handoff);
    const auto *handoffClose = body.findChild<QWidget *>(QStringLiteral("meeting-record-handoff-close"));
    ASSERT_NE(handoffClose, nullptr);
    EXPECT_TRUE(handoffClose->isVisible());
    EXPECT_EQ(openQuestion(), nullptr);
    expectEveryFrameOnTheServerOnce(captured);

    onWindow([this] { recordWindow.close(); });
    ASSERT_TRUE(waitUntil([&] { return !recordWindow.isVisible(); }, 60'000))
        << "the close after the save kept the window";
    EXPECT_EQ(openQuestion(), nullptr);
}

// The same close while a save runs whose uploads the store refuses (each refusal 2 s late), the
// drive still full: the save finishes with audio left in memory and the window stays on its
// handoff panel, asking nothing. A close after that asks about that audio. "Try again" keeps the
// question up and busy while the retry runs; a retry the store still refuses brings the same
// question back, saying so; once the store takes uploads, "Try again" sends the audio and the
// window closes, with every frame captured on the server once.
TEST_F(RecordingFullDiskStartedWindow, ACloseAfterASaveThatLeftAudioInMemoryAsksAndItsRetryKeepsTheQuestionUp)
{
    test::SteppedTonePlayer speech(85u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(recordUntilTheDriveIsFull());
    const qint64 captured = session.audioPositionMs();
    auto &objects = gateway().areaState<gateway::ObjectStoreState>();
    using Fault = gateway::ObjectStoreState::Fault;
    const Fault lateRefusals{Fault::Action::status, gateway::ObjectStoreState::Kind::any, 1'000'000, 503, 2'000};
    ASSERT_TRUE(endAndSaveClosingTwiceMeanwhile(lateRefusals))
        << "the save was over before the close came";

    ASSERT_TRUE(waitUntil([&] { return !session.saving(); }, 90'000)) << "the save never finished";
    (void)waitUntil([] { return false; }, 1'500);
    EXPECT_FALSE(session.closeVetoed()) << "a close sent while saving went on to leave after the save";
    (void)waitUntil([] { return false; }, 3'000);
    EXPECT_EQ(openQuestion(), nullptr) << "a close sent while saving asked after the save";
    EXPECT_TRUE(recordWindow.isVisible());
    EXPECT_FALSE(exit->exiting());
    EXPECT_EQ(session.blockingKind(), MeetingRecordBlockingKind::handoff);

    onWindow([this] { recordWindow.close(); });
    VexoDesktopDialogPanel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr; }, 90'000))
        << "the close after the save asked nothing; the window " << (recordWindow.isVisible() ? "stayed" : "went");
    EXPECT_TRUE(recordWindow.isVisible());
    const QPointer<VexoDesktopDialogPanel> asked(question);
    const S s = S::of(context->messages());
    const auto *note = question->findChild<VexoText *>(QStringLiteral("meeting-held-audio-retry-failed"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(question));

    // "Try again" with the store still refusing: busy at once, and up through the retry.
    click(question->primaryButton());
    EXPECT_TRUE(question->primaryButton()->options().loading);
    EXPECT_FALSE(question->secondaryButton()->isEnabled());
    EXPECT_FALSE(question->closeButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !asked || !asked->primaryButton()->options().loading; }, 60'000));
    ASSERT_TRUE(asked) << "the question went with the failed retry";
    EXPECT_EQ(openQuestion(), asked.data());
    EXPECT_TRUE(question->secondaryButton()->isEnabled());
    EXPECT_TRUE(question->closeButton()->isVisible());
    EXPECT_TRUE(note->isVisibleTo(question));
    EXPECT_EQ(note->text(), s.meetingHeldAudioRetryFailed());
    EXPECT_TRUE(recordWindow.isVisible());
    // One question only: the closes sent while saving left none of their own.
    int open = 0;
    for (VexoDialogRoute *route : body.findChildren<VexoDialogRoute *>())
        open += route->isClosed() ? 0 : 1;
    EXPECT_EQ(open, 1);

    // The store takes uploads again, each 1 s late: busy until the audio is sent, then the close.
    objects.clearFaults();
    objects.addFault(Fault{Fault::Action::delay, gateway::ObjectStoreState::Kind::any, 1'000'000, 0, 1'000});
    click(question->primaryButton());
    EXPECT_TRUE(question->primaryButton()->options().loading);
    EXPECT_FALSE(note->isVisibleTo(question));
    ASSERT_TRUE(waitUntil([&] { return !recordWindow.isVisible(); }, 60'000))
        << "the window stayed after a retry that sent the audio; question " << (asked ? "up" : "gone");
    expectEveryFrameOnTheServerOnce(captured);
}

// The stream goes and the gap grows on the drive; "End and save" cannot reach the service, and the
// failed stop's "Exit anyway" lets the window go. The main window, told of the exit, sends the
// stored gap itself: the server's meeting then holds every frame captured, once, and the drive
// keeps nothing of it.
TEST_F(RecordingFullDiskStartedWindow, ExitAnywayAfterAFailedStopLeavesTheStoredGapToTheMainWindowWhichSendsIt)
{
    test::SteppedTonePlayer speech(88u);
    MeetingRecordSession &session = live->session();
    // The main window's side of the recording window's exit, as the app's main window registers it.
    MeetingRecordExitBridge::ensure(*mainContext).registerMainWindow();
    ASSERT_TRUE(startWithLiveText());
    meetingId = session.meetingId().value_or(QString());
    hub().refuseHandshakes(503);
    hub().dropAll();
    ASSERT_TRUE(waitUntil([&] { return session.networkOffline() || session.serviceUnavailable(); }, 20'000));
    ASSERT_TRUE(waitUntil([&] { return storedGapBytes() >= 24 * kMeetingFrameBytes; }, 20'000)) << "the gap never reached the drive";

    onWindow([&] { (void)session.confirmStop(); });
    VexoButton *endAndSave = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        endAndSave = body.findChild<VexoButton *>(QStringLiteral("meeting-record-stop-end-and-transcribe"));
        return endAndSave && endAndSave->isVisible();
    }, 20'000));
    click(endAndSave);
    const S s = S::of(context->messages());
    VexoDesktopDialogPanel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = openQuestion();
        return question && question->accessibleName() == s.meetingFinalizeFailedTitle();
    }, 90'000)) << "no failed-stop question";
    const qint64 captured = session.audioPositionMs();
    ASSERT_GT(storedGapBytes(), 0);
    EXPECT_LT(hub().audioReport(meetingId).endMs, captured);

    click(question->secondaryButton());
    ASSERT_TRUE(waitUntil([&] { return !recordWindow.isVisible(); }, 30'000)) << "\"Exit anyway\" kept the window";
    ASSERT_TRUE(waitUntil([&] { return hub().audioReport(meetingId).endMs == captured && storedGapBytes() == 0; }, 60'000))
        << "the stored gap never reached the server: server end " << hub().audioReport(meetingId).endMs << " of " << captured
        << ", " << storedGapBytes() << " bytes still on the drive";
    // Every frame is there, once. The frames sent just before the stream went were never confirmed,
    // and with no reconnect before the end they go up again with the gap, at their own positions on
    // the timeline: each takes the place of the same audio the server already held.
    const gateway::MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    EXPECT_EQ(report.endMs, captured);
    EXPECT_EQ(report.pcm.size(), captured / kMeetingFrameMs * kMeetingFrameBytes);
    EXPECT_EQ(report.conflicts, 0) << "a frame sent again carried other audio than the one held at its position";
}

// The window manager's close while the question of a failed stop shows ("Try again" or "Exit
// anyway") is left to that question: the window stays with the recording it has not ended, instead
// of leaving as if it had been discarded; "Try again" then saves it.
TEST_F(RecordingFullDiskStartedWindow, ACloseWhileTheFailedStopAsksIsLeftToThatQuestion)
{
    test::SteppedTonePlayer speech(86u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText());
    meetingId = session.meetingId().value_or(QString());
    hub().setSilent(true);
    onWindow([&] { (void)session.confirmStop(); });
    VexoButton *endAndSave = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        endAndSave = body.findChild<VexoButton *>(QStringLiteral("meeting-record-stop-end-and-transcribe"));
        return endAndSave && endAndSave->isVisible();
    }, 20'000));
    click(endAndSave);
    const S s = S::of(context->messages());
    VexoDesktopDialogPanel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = openQuestion();
        return question && question->accessibleName() == s.meetingFinalizeFailedTitle();
    }, 60'000)) << "no failed-stop question";
    const QPointer<VexoDesktopDialogPanel> asked(question);

    onWindow([this] { recordWindow.close(); });
    (void)waitUntil([] { return false; }, 1'500);
    EXPECT_TRUE(recordWindow.isVisible()) << "the close left the window under its question";
    EXPECT_FALSE(exit->exiting());
    ASSERT_TRUE(asked);
    EXPECT_EQ(openQuestion(), asked.data());

    hub().setSilent(false);
    click(asked->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return session.blockingKind() == MeetingRecordBlockingKind::handoff; }, 60'000))
        << "\"Try again\" did not save";
    EXPECT_TRUE(recordWindow.isVisible());
    EXPECT_GT(hub().audioReport(meetingId).endMs, 0);
}

} // namespace
} // namespace vexo
