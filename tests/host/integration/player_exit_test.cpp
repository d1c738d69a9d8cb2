// The real app quitting while its media player works: a podcast episode from the stand-in's
// store plays on the private sound server (or its stream is held open by the store), the main
// window is closed, and the process ends within the exit's bound, with exit code 0.

#include "tests/host/integration/signed_in_host.h"
#include "tools/gateway/object_store_state.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using vexo::gateway::ObjectStoreState;
using vexo::test::HostOnDisplay;

constexpr char kStuckAtExit[] = "[MediaPlayer] a player thread had not ended at exit";

class PlayerExit : public vexo::test::SignedInHost
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VEXO_TEST_PULSE_DIR"))
            GTEST_SKIP() << "needs the private sound server (ctest runs it as audio_host_player_exit)";
        SignedInHost::SetUp();
    }

    // Asks the chat home for the stand-in's podcast card and taps its first episode: places in the
    // 1440 x 900 main window the app opens on a 1920 x 1080 screen, in Chinese.
    void playFirstEpisode(HostOnDisplay &app)
    {
        waitForTheShell(app);
        ASSERT_FALSE(HasFatalFailure());
        askForAnEpisodeAndPlayIt();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return requests("GET", episodePath()) > 0; }, 15000))
            << "the episode was never asked for: " << app.output().toStdString();
    }
    void waitForTheShell(HostOnDisplay &app)
    {
        ASSERT_TRUE(app.waitForOutput("[Shell] module \"home\"")) << "not signed in: " << app.output().toStdString();
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return mainWindow().has_value(); }, 10000));
        settle(1500);
    }
    void askForAnEpisodeAndPlayIt()
    {
        clickMain(kComposer.x(), kComposer.y());
        settle(300);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("[podcast]")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return requests("POST", QStringLiteral("/quarnasst-sysagent/v0/conversation/chat")) > 0; },
                                           15000))
            << "the question was not sent";
        settle(2500); // the reply streams in and its card is laid out
        clickMain(kFirstCover.x(), kFirstCover.y());
    }

    [[nodiscard]] int requests(const char *method, const QString &path)
    {
        int count = 0;
        for (const auto &request : gateway().requestLog())
            count += request.methodName() == QLatin1String(method) && request.path() == path;
        return count;
    }
    [[nodiscard]] static QString episodePath()
    {
        return QStringLiteral("/%1/podcast/episodes/pod-1.mp3").arg(ObjectStoreState::kBucket);
    }

    // The file names of the libraries mapped into the process.
    [[nodiscard]] static QSet<QString> mappedLibraries(qint64 pid)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        QSet<QString> names;
        if (!maps.open(QIODevice::ReadOnly))
            return names;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype slash = line.lastIndexOf('/');
            if (slash >= 0 && line.contains(".so"))
                names.insert(QString::fromLocal8Bit(line.mid(slash + 1)));
        }
        return names;
    }
    [[nodiscard]] static QStringList mappedMatching(const QSet<QString> &mapped, const QStringList &prefixes)
    {
        QStringList found;
        for (const QString &name : mapped)
            for (const QString &prefix : prefixes)
                if (name.startsWith(prefix))
                    found << name;
        found.sort();
        return found;
    }

    // Whether the process has a playback stream on the sound server.
    [[nodiscard]] static bool playsSound(qint64 pid)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
        pactl.waitForFinished(5000);
        const QString listing = QString::fromUtf8(pactl.readAllStandardOutput());
        return listing.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid));
    }

    // Closes the main window as the window manager does: the process ends with code 0 within
    // withinMs, saying a player thread was stuck exactly when one was.
    void quitAndExpectACleanExit(HostOnDisplay &app, int withinMs, bool stuck)
    {
        const std::optional<xcb_window_t> main = mainWindow();
        ASSERT_TRUE(main.has_value());
        QElapsedTimer clock;
        clock.start();
        x.requestClose(*main);
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return !app.running(); }, 20000))
            << "the process did not end: " << app.output().toStdString();
        const qint64 exitMs = clock.elapsed();
        RecordProperty("exitMs", int(exitMs));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << app.output().toStdString();
        EXPECT_LT(exitMs, withinMs) << app.output().toStdString();
        EXPECT_EQ(app.output().contains(kStuckAtExit), stuck) << app.output().toStdString();
    }

    static constexpr QPoint kComposer{837, 456};
    static constexpr QPoint kFirstCover{484, 296};
};

// Qt Multimedia (with FFmpeg and the sound server's client it brings) and libpulse are mapped only
// once something plays or records: the signed-in shell on show maps neither, nor the plug-ins that
// hold them; the first episode opens the media plug-in and plays through it.
TEST_F(PlayerExit, TheMediaLibrariesAreMappedOnlyOnceAnEpisodePlays)
{
    const QStringList media{QStringLiteral("libQt6Multimedia"), QStringLiteral("libpulse"), QStringLiteral("libavcodec"),
                            QStringLiteral("libvexo_media_plugin"), QStringLiteral("libvexo_audio_plugin")};
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    waitForTheShell(app);
    ASSERT_FALSE(HasFatalFailure());
    const QSet<QString> atTheShell = mappedLibraries(app.processId());
    ASSERT_TRUE(atTheShell.contains(QStringLiteral("app.so"))) << "the maps were not read";
    const QStringList early = mappedMatching(atTheShell, media);
    EXPECT_TRUE(early.isEmpty()) << "mapped before anything played: " << early.join(u' ').toStdString();

    askForAnEpisodeAndPlayIt();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(HostOnDisplay::waitFor([&] { return playsSound(app.processId()); }, 15000))
        << "the episode never reached the sound server: " << app.output().toStdString();
    const QStringList playing = mappedMatching(mappedLibraries(app.processId()), media);
    EXPECT_TRUE(playing.contains(QStringLiteral("libvexo_media_plugin.so"))) << playing.join(u' ').toStdString();
    EXPECT_TRUE(std::any_of(playing.cbegin(), playing.cend(), [](const QString &name) {
        return name.startsWith(QLatin1String("libQt6Multimedia"));
    })) << playing.join(u' ').toStdString();
    quitAndExpectACleanExit(app, 2500, false);
}

// Quit while the episode plays: the player's thread ends at once, and the exit neither waits out its
// bound nor says that a thread was stuck.
TEST_F(PlayerExit, QuittingWhileAnEpisodePlaysEndsTheProcessPromptlyAndCleanly)
{
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    playFirstEpisode(app);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(HostOnDisplay::waitFor([&] { return playsSound(app.processId()); }, 15000))
        << "the episode never reached the sound server: " << app.output().toStdString();
    settle(1000);

    // Well under the exit's wait for stuck players, which it had no need of.
    quitAndExpectACleanExit(app, 2500, false);
}

// Quit while the store holds the episode's stream unanswered: the player's thread is stuck in its
// read, the exit waits for it no longer than its bound, says so, and the process still ends with 0.
TEST_F(PlayerExit, QuittingWhileTheStoreHoldsTheStreamEndsTheProcessWithinTheBound)
{
    using Fault = ObjectStoreState::Fault;
    gateway().areaState<ObjectStoreState>().addFault(Fault{Fault::Action::delay, ObjectStoreState::Kind::get, 100, 0, 60000});
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    playFirstEpisode(app);
    ASSERT_FALSE(HasFatalFailure());
    settle(1000);

    // The exit's wait (3 s) and the rest of the teardown, never the store's minute.
    quitAndExpectACleanExit(app, 8000, true);
}

} // namespace
