// The real app on a private display, signed in against the stand-in, with a recording window open:
// the window manager's close of the main window hands the close to the recording window, and the
// process ends with its last window instead of living on without one.

#include "services/core/format_desktop_log_time.h"
#include "tests/host/integration/signed_in_host.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using vexo::test::HostOnDisplay;
using vexo::test::XConnection;

class RecordingWindowClose : public vexo::test::SignedInHost
{
protected:
    // Signs in, opens the recordings page and starts a recording through its consent box; the
    // recording window is then up and signed in. beforeTheWindow runs just before the last click.
    void openRecordingWindow(HostOnDisplay &app, const std::function<void()> &beforeTheWindow = {})
    {
        ASSERT_TRUE(app.waitForOutput("[VexoDesktopApp] the window's close button goes through the close guard"))
            << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[Shell] module \"home\"")) << "not signed in: " << app.output().toStdString();
        // The main window goes by the product's name, and is looked up for each step: Qt makes its
        // native window again once the window's first web view needs OpenGL.
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return mainWindow().has_value(); }, 10000));
        settle(1000);

        // Recordings in the sidebar, "start recording", the consent box and its confirmation:
        // places in the 1440 x 900 main window the app opens on a 1920 x 1080 screen, in Chinese.
        clickMain(65, 128);
        ASSERT_TRUE(app.waitForOutput("[Shell] module \"meeting\"")) << app.output().toStdString();
        settle(1500);
        clickMain(880, 511);
        settle(1500);
        clickMain(448, 542);
        settle(500);
        if (beforeTheWindow)
            beforeTheWindow();
        clickMain(947, 618);
        ASSERT_TRUE(app.waitForOutput("[MeetingRecordWindowManager] created windowId=")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[MeetingSubWin] bootstrap auth restored=true")) << app.output().toStdString();
    }

    // The window on show beside the main one: the recording window.
    [[nodiscard]] std::optional<xcb_window_t> recordingWindow() const
    {
        const std::optional<xcb_window_t> main = mainWindow();
        for (const xcb_window_t window : x.closableWindows())
            if (!main || window != *main)
                return window;
        return std::nullopt;
    }

    // How the recording is ended before its window goes.
    enum class StopRoad { itsOwnEndButton, theMainWindowsClose };

    // Records a few seconds, ends the recording by the road given, saves it in the stop question and
    // closes the end page: the recording window goes through its own exit, the main window stays.
    void recordSaveAndLetTheRecordingWindowGo(HostOnDisplay &app, StopRoad road)
    {
        openRecordingWindow(app);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(app.waitForOutput("[MEETING] meetingId=", 40000)) << "the recording never started: " << app.output().toStdString();
        settle(3000);
        const std::optional<xcb_window_t> main = mainWindow();
        const std::optional<xcb_window_t> recording = recordingWindow();
        ASSERT_TRUE(main.has_value() && recording.has_value()) << app.output().toStdString();

        // Places in the 1280 x 800 recording window, in Chinese: "end" in the top bar, then "end and
        // save" in the stop question, then "close" on the page that says the recording has ended.
        if (road == StopRoad::itsOwnEndButton) {
            click(*recording, 1215, 30);
        } else {
            x.requestClose(*main);
            ASSERT_TRUE(app.waitForOutput("[VexoDesktopApp] close asked while a meeting-record window is open; it was asked to stop"))
                << app.output().toStdString();
        }
        ASSERT_TRUE(app.waitForOutput("[MEETING] pause acknowledged by server", 15000)) << app.output().toStdString();
        settle(1500);
        click(*recording, 639, 397);
        ASSERT_TRUE(app.waitForOutput("[MeetingRecordExitBridge] meeting_saved via channel", 30000)) << app.output().toStdString();
        settle(1500);
        click(*recording, 639, 461);
        ASSERT_TRUE(app.waitForOutput("[MeetingRecordExitBridge] meeting_exit done windowId=")) << app.output().toStdString();
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return !shown(*recording); }, 10000)) << app.output().toStdString();
        // Whatever audio the window left on disk, the main window sends it now.
        EXPECT_TRUE(app.output().contains("[MEETING][BACKFILL] recording window gone: flushing stored meeting audio"))
            << app.output().toStdString();
        EXPECT_TRUE(shown(*main));
        EXPECT_TRUE(app.running());
    }

    // Whether the app logged live text at or after the moment, told by the time each line carries
    // (lines logged before may still be on their way through the pipe).
    static bool liveTextSince(HostOnDisplay &app, const QDateTime &moment)
    {
        for (const QByteArray &line : app.output().split('\n')) {
            if (!line.contains(kLiveText))
                continue;
            const QByteArray stamp = line.mid(line.indexOf("20"), 25);
            const QDateTime at = QDateTime::fromString(QString::fromLatin1(stamp), Qt::ISODate);
            if (at.isValid() && at >= moment)
                return true;
        }
        return false;
    }
    static constexpr const char *kLiveText = "[MEETING] ASR seg=";

    // Starts recording in the real app and waits for its first live text.
    void recordWithLiveText(HostOnDisplay &app)
    {
        openRecordingWindow(app);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(app.waitForOutput("[MEETING] meetingId=", 40000)) << "the recording never started: " << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(kLiveText, 20000)) << "no live text before the service went: " << app.output().toStdString();
    }

    // No single-instance lock or hand-over socket is left in the runtime folder.
    void expectNothingLeftBehind() const
    {
        for (const QString &name : QDir(runtime).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String(".window"))) << name.toStdString();
    }

    // After a saved recording whose window has gone: a start meanwhile hands over to the running
    // main window; the main window's window-manager close ends the process, leaving nothing behind;
    // the start after that is a first instance again, signed in, with its window on show.
    void closeTheMainWindowAndStartAgain(std::unique_ptr<HostOnDisplay> app)
    {
        // Left alone a while, as a user does before closing: the window list's poll and the flush of
        // the stored audio run meanwhile.
        settle(5000);
        {
            HostOnDisplay second(display.name(), home.path(), gatewayEnvironment());
            EXPECT_TRUE(second.exitsCleanly()) << second.output().toStdString();
            EXPECT_TRUE(second.output().contains("[Host] handed over to the running instance")) << second.output().toStdString();
        }
        EXPECT_TRUE(app->waitForOutput("[Host] activated by a later start")) << app->output().toStdString();
        settle(500);

        const std::optional<xcb_window_t> main = mainWindow();
        ASSERT_TRUE(main.has_value()) << "the main window is not on show after the hand-over";
        x.requestClose(*main);
        EXPECT_TRUE(app->waitForOutput("[VexoDesktopApp] close asked; closing the main window", 10000)) << app->output().toStdString();
        EXPECT_TRUE(app->exitsCleanly()) << app->output().toStdString();
        app.reset();
        expectNothingLeftBehind();

        HostOnDisplay next(display.name(), home.path(), gatewayEnvironment());
        ASSERT_TRUE(next.waitForOutput("[Host] main window shown")) << next.output().toStdString();
        EXPECT_FALSE(next.output().contains("handed over")) << next.output().toStdString();
        EXPECT_TRUE(next.waitForOutput("[Shell] module \"home\"")) << "not signed in again: " << next.output().toStdString();
        EXPECT_TRUE(HostOnDisplay::waitFor([&] { return mainWindow().has_value(); }, 10000)) << "no window on show";
        if (const std::optional<xcb_window_t> shownAgain = mainWindow())
            x.requestClose(*shownAgain);
        EXPECT_TRUE(next.exitsCleanly()) << next.output().toStdString();
    }
};

TEST_F(RecordingWindowClose, TheMainWindowsCloseAsksTheRecordingToStopAndTheLastWindowEndsTheProcess)
{
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    openRecordingWindow(app);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<xcb_window_t> shownMain = mainWindow();
    ASSERT_TRUE(shownMain.has_value());
    const xcb_window_t main = *shownMain;
    std::optional<xcb_window_t> recording;
    ASSERT_TRUE(HostOnDisplay::waitFor(
        [&] {
            for (const xcb_window_t window : x.closableWindows())
                if (window != main)
                    recording = window;
            return recording.has_value();
        },
        10000));

    // The main window's close goes to the recording window, which is asked to stop; both stay.
    x.requestClose(main);
    ASSERT_TRUE(app.waitForOutput("[VexoDesktopApp] close asked while a meeting-record window is open; it was asked to stop"))
        << app.output().toStdString();
    settle(1000);
    EXPECT_TRUE(shown(main));
    EXPECT_TRUE(shown(*recording));
    EXPECT_FALSE(app.output().contains("close asked; closing the main window")) << app.output().toStdString();

    // The recording window closes through its own exit, telling the main window, which stays.
    x.requestClose(*recording);
    ASSERT_TRUE(app.waitForOutput("[MeetingRecordExitBridge] meeting_exit done windowId=")) << app.output().toStdString();
    ASSERT_TRUE(HostOnDisplay::waitFor([&] { return !shown(*recording); }, 10000)) << app.output().toStdString();
    settle(500);
    EXPECT_TRUE(shown(main));
    EXPECT_TRUE(app.running());

    // Now the main window closes, and with it the process, leaving neither lock nor socket.
    x.requestClose(main);
    EXPECT_TRUE(app.waitForOutput("[VexoDesktopApp] close asked; closing the main window")) << app.output().toStdString();
    EXPECT_TRUE(app.waitForOutput("[Host] the last window closed; exiting")) << app.output().toStdString();
    EXPECT_TRUE(app.exitsCleanly()) << app.output().toStdString();
    for (const QString &name : QDir(runtime).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String(".window"))) << name.toStdString();
}

// The same close while the recording window records (the private sound server gives it a desktop
// to capture): the recording window takes the request as its own stop button, pausing the recording
// for its stop question, and both windows stay; a second close only asks again.
TEST_F(RecordingWindowClose, ClosingTheMainWindowWhileRecordingPausesTheRecordingForItsStopQuestion)
{
    if (qEnvironmentVariableIsEmpty("VEXO_TEST_PULSE_DIR"))
        GTEST_SKIP() << "needs the private sound server (ctest runs it as audio_host_recording_window_close)";
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    openRecordingWindow(app);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(app.waitForOutput("[MEETING] meetingId=", 40000)) << "the recording never started: " << app.output().toStdString();
    settle(2000);
    ASSERT_FALSE(app.output().contains("[MEETING] pause acknowledged by server")) << app.output().toStdString();
    const std::optional<xcb_window_t> shownMain = mainWindow();
    ASSERT_TRUE(shownMain.has_value());
    const xcb_window_t main = *shownMain;
    std::optional<xcb_window_t> recording;
    for (const xcb_window_t window : x.closableWindows())
        if (window != main)
            recording = window;
    ASSERT_TRUE(recording.has_value());

    x.requestClose(main);
    ASSERT_TRUE(app.waitForOutput("[VexoDesktopApp] close asked while a meeting-record window is open; it was asked to stop"))
        << app.output().toStdString();
    EXPECT_TRUE(app.waitForOutput("[MEETING] pause acknowledged by server", 15000))
        << "the recording window did not stop its recording for the question: " << app.output().toStdString();
    EXPECT_FALSE(app.output().contains("[MeetingRecordSubWindowExit] request stop: no handler bound")) << app.output().toStdString();
    settle(1000);
    EXPECT_TRUE(shown(main));
    EXPECT_TRUE(shown(*recording));

    // The question is up: another close of the main window changes nothing.
    const qsizetype asked = app.output().count("it was asked to stop");
    x.requestClose(main);
    EXPECT_TRUE(HostOnDisplay::waitFor([&] { return app.output().count("it was asked to stop") > asked; }, 15000));
    settle(1000);
    EXPECT_TRUE(shown(main));
    EXPECT_TRUE(shown(*recording));
    EXPECT_FALSE(app.output().contains("close asked; closing the main window")) << app.output().toStdString();
    EXPECT_TRUE(app.running());
}

// What the recording window logs before its own log file opens (its arguments, its language,
// its style, its connectivity monitor, its secret store) is held and written into its own log in
// order, never into the main window's.
TEST_F(RecordingWindowClose, WhatTheRecordingWindowLogsAsItStartsIsInItsOwnLog)
{
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    static const QStringList startTags{QStringLiteral("[DesktopMultiWindowEntry] rawArguments="),
                                       QStringLiteral("[DesktopLocale]"), QStringLiteral("[Appearance]"),
                                       QStringLiteral("[Connectivity] no platform connectivity report"),
                                       QStringLiteral("[AuthSessionStore] no secret service")};
    const auto count = [](const QStringList &lines, const QString &tag) {
        return std::count_if(lines.begin(), lines.end(), [&tag](const QString &line) { return line.contains(tag); });
    };
    QList<qsizetype> mainBefore;
    openRecordingWindow(app, [&] {
        settle(500); // the main log's last lines reach its file
        const QStringList lines = logLines(QStringLiteral("vexo_app_"));
        for (const QString &tag : startTags)
            mainBefore << count(lines, tag);
    });
    ASSERT_FALSE(HasFatalFailure());
    settle(1500);

    const QStringList main = logLines(QStringLiteral("vexo_app_"));
    const QStringList own = logLines(QStringLiteral("vexo_meeting_"));
    ASSERT_FALSE(own.isEmpty()) << "the recording window has no log of its own";
    const auto restored = std::find_if(own.begin(), own.end(),
                                       [](const QString &line) { return line.contains("[MeetingSubWin] bootstrap auth restored"); });
    ASSERT_NE(restored, own.end());
    for (qsizetype i = 0; i < startTags.size(); ++i) {
        const QString &tag = startTags[i];
        EXPECT_EQ(count(main, tag), mainBefore.value(i)) << tag.toStdString() << " reached the main log";
        const auto found = std::find_if(own.begin(), own.end(), [&tag](const QString &line) { return line.contains(tag); });
        EXPECT_LT(found - own.begin(), restored - own.begin()) << tag.toStdString() << " is not among the start-up lines of the recording window's log:\n"
                                   << own.join(u'\n').toStdString();
    }
    // Held and written later, each keeps the time it was logged: the file reads in the order they came.
    QStringList stamps;
    for (auto line = own.begin() + 1; line != restored + 1; ++line) {
        if (vexo::FormatDesktopLogTime::beginsWithStamp(*line))
            stamps << line->section(u' ', 0, 0);
    }
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << own.join(u'\n').toStdString();
    EXPECT_TRUE(own.first().startsWith("--- Vexo Desktop log session")) << own.first().toStdString();
    // After the session, the window asked its own system-audio plug-in whether it answers.
    const QString probe = QStringLiteral("[MeetingSubWin] system_audio native ready=true");
    const auto probed = std::find_if(own.begin(), own.end(), [&probe](const QString &line) { return line.contains(probe); });
    EXPECT_NE(probed, own.end()) << "no system-audio probe in the recording window's log:\n" << own.join(u'\n').toStdString();
    EXPECT_GT(probed - own.begin(), restored - own.begin());
    EXPECT_EQ(count(main, probe), 0) << "the probe's line reached the main log";
}

// A recording ended with its own end button and saved; its window goes. Then the main window's
// window-manager close ends the process, and the next start shows its window (the private sound
// server gives the window a desktop to capture).
TEST_F(RecordingWindowClose, AfterARecordingIsSavedAndItsWindowGoneTheMainWindowsCloseEndsTheProcessAndTheNextStartShowsItsWindow)
{
    if (qEnvironmentVariableIsEmpty("VEXO_TEST_PULSE_DIR"))
        GTEST_SKIP() << "needs the private sound server (ctest runs it as audio_host_recording_window_close)";
    auto app = std::make_unique<HostOnDisplay>(display.name(), home.path(), gatewayEnvironment());
    recordSaveAndLetTheRecordingWindowGo(*app, StopRoad::itsOwnEndButton);
    ASSERT_FALSE(HasFatalFailure());
    closeTheMainWindowAndStartAgain(std::move(app));
}

// The same after the main window's close was handed to the recording window to stop it: once that
// window has gone, the hand-over is over, and the next close of the main window ends the process.
TEST_F(RecordingWindowClose, AfterTheMainWindowsCloseStoppedARecordingAndItsWindowWentTheNextCloseEndsTheProcess)
{
    if (qEnvironmentVariableIsEmpty("VEXO_TEST_PULSE_DIR"))
        GTEST_SKIP() << "needs the private sound server (ctest runs it as audio_host_recording_window_close)";
    auto app = std::make_unique<HostOnDisplay>(display.name(), home.path(), gatewayEnvironment());
    recordSaveAndLetTheRecordingWindowGo(*app, StopRoad::theMainWindowsClose);
    ASSERT_FALSE(HasFatalFailure());
    closeTheMainWindowAndStartAgain(std::move(app));
}

// The stand-in goes away while the real app records and comes back with its state: the recording
// window finds the service again by itself and live text resumes, with no tap.
TEST_F(RecordingWindowClose, TheLiveTranscriptComesBackByItselfWhenTheStandInReturns)
{
    if (qEnvironmentVariableIsEmpty("VEXO_TEST_PULSE_DIR"))
        GTEST_SKIP() << "needs the private sound server (ctest runs it as audio_host_recording_window_close)";
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ASSERT_TRUE(keepGatewayStateIn(state.path()));
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    recordWithLiveText(app);
    ASSERT_FALSE(HasFatalFailure());

    stopGateway();
    settle(5000); // the service stays away a while
    ASSERT_TRUE(restartGateway(state.path()));
    const QDateTime returned = QDateTime::currentDateTime().addSecs(-1);
    // Within the longest back-off step and the time the first sentence takes.
    EXPECT_TRUE(HostOnDisplay::waitFor([&] { return liveTextSince(app, returned); }, 60000))
        << "no live text after the stand-in came back: " << app.output().toStdString();
    EXPECT_FALSE(app.output().contains("[MeetingRecordSubWindowExit] completeExit")) << "the window gave up";
}

// The stand-in stays up but refuses the meeting socket (its live stream cut, every new handshake
// answered 503) and takes it again later: the recording window, which still reaches the service
// over HTTP, tries the socket again by itself and live text resumes, with no tap.
TEST_F(RecordingWindowClose, TheLiveTranscriptComesBackByItselfWhenTheStandInTakesItsSocketAgain)
{
    if (qEnvironmentVariableIsEmpty("VEXO_TEST_PULSE_DIR"))
        GTEST_SKIP() << "needs the private sound server (ctest runs it as audio_host_recording_window_close)";
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    recordWithLiveText(app);
    ASSERT_FALSE(HasFatalFailure());

    auto &hub = *gateway().findChild<vexo::gateway::MeetingStreamHub *>();
    const QByteArray retryLine = "[MEETING] realtime recovery retry in";
    const qsizetype retriesBefore = app.output().count(retryLine);
    hub.refuseHandshakes(503);
    hub.dropAll();
    settle(8000); // refused a while: the window's own attempts meet the refusal
    EXPECT_GT(app.output().count(retryLine), retriesBefore) << "the window planned no attempt while the socket was refused: "
                                                             << app.output().toStdString();
    hub.refuseHandshakes(0);
    const QDateTime accepted = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_TRUE(HostOnDisplay::waitFor([&] { return liveTextSince(app, accepted); }, 60000))
        << "no live text after the socket was taken again: " << app.output().toStdString();
    EXPECT_FALSE(app.output().contains("[MeetingRecordSubWindowExit] completeExit")) << "the window gave up";
}

} // namespace
