// The system-audio plug-in through its channels on the private sound server: chunks reach the
// app's end as events on the window's thread.

#include "pulse_test_support.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/view_controller.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"
#include "tests/support/gateway_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <chrono>

using namespace vexo_desktop;
using namespace std::chrono_literals;
using vexo::engine::StandardValue;
using vexo::engine::ValueMap;
using vexo::test::waitUntil;

namespace {

// One engine instance with the plug-in registered, seen from the app's end.
struct PluginEngine
{
    // Built first and destroyed last, since the registry and both channels use its two sides.
    vexo::engine::EngineMessenger messenger;
    std::unique_ptr<vexo::engine::PluginRegistry> plugins
        = std::make_unique<vexo::engine::PluginRegistry>(messenger.nativeSide());
    // The app's end of the same two channel names that the plug-in opens on the native side.
    vexo::engine::MethodChannel methods{messenger.appSide(), QString::fromLatin1(kSystemAudioMethodChannel)};
    vexo::engine::EventChannel events{messenger.appSide(), QString::fromLatin1(kSystemAudioEventChannel)};
    std::vector<QByteArray> chunks;
    bool offThread = false;

    PluginEngine()
    {
        // By now all members exist, so the plug-in can use the messenger at once.
        VexoDesktopPlugin::RegisterWithRegistrar(plugins->registrarFor(QStringLiteral("VexoSystemAudioPluginCApi")));
    }
    // Done by hand because members go in reverse order: chunks and both channels would otherwise
    // be destroyed while the plug-in was still capturing.
    ~PluginEngine() { plugins.reset(); }

    void listen()
    {
        events.listen({}, {[this](const StandardValue &event) {
                               // The flag is sticky: one event on a wrong thread is enough to fail
                               // the check at the end, whatever follows.
                               offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
                               if (const auto *bytes = event.asBytes())
                                   chunks.push_back(*bytes);
                           },
                           {}, {}});
    }

    StandardValue call(const char *method, const StandardValue &args = {}, QString *errorCode = nullptr)
    {
        // Turns the asynchronous call into a blocking one by waiting until one of the three
        // callbacks has run. Value stays null on an error or for an unknown method; an error can
        // be told apart only through errorCode.
        bool done = false;
        StandardValue value;
        methods.invokeMethod(QString::fromLatin1(method), args,
                             {[&](const StandardValue &v) { value = v, done = true; },
                              [&](const vexo::engine::MethodError &e) {
                                  if (errorCode)
                                      *errorCode = e.code;
                                  done = true;
                              },
                              [&] { done = true; }});
        EXPECT_TRUE(waitUntil([&] { return done; })) << method;
        return value;
    }

    // Waits until the stream flows (an idle null sink starts late), then drops what came so far.
    bool flowing()
    {
        // Up to 8 s for a first chunk, whether silent or not. Clearing afterwards means that a
        // second call proves new chunks have arrived.
        const bool ok = waitUntil([this] { return !chunks.empty(); }, 8000);
        chunks.clear();
        return ok;
    }

    // Waits until a chunk carries sound, then drops what came so far: on PipeWire the session
    // manager links a new playback stream to its sink a moment after it connected, so a capture
    // that starts first hears silence until then.
    bool hearing()
    {
        // Looks only at the newest chunk, and discards it with the rest, so what is collected next
        // begins after sound was first heard.
        const bool ok = waitUntil(
            [this] { return !chunks.empty() && vexo::test::rms(vexo::test::samplesOf(chunks.back())) > 1000; }, 8000);
        chunks.clear();
        return ok;
    }

    // Collects at least n chunks.
    std::vector<QByteArray> collect(size_t n)
    {
        // The exchange empties the buffer, so consecutive calls return consecutive audio without
        // overlap. Chunks beyond n that have already arrived are returned as well.
        EXPECT_TRUE(waitUntil([&] { return chunks.size() >= n; }, 8000));
        return std::exchange(chunks, {});
    }
};

// Measurements run over the joined audio because a single 20 ms chunk holds fewer than nine
// periods of 440 Hz.
std::vector<int16_t> joined(const std::vector<QByteArray> &chunks)
{
    QByteArray all;
    for (const auto &chunk : chunks)
        all.append(chunk);
    return vexo::test::samplesOf(all);
}

StandardValue startArgs(int rate)
{
    // The plug-in reads only the rate and the channel count; preferredBackend is sent along and
    // has no effect on the start.
    return StandardValue(ValueMap{{StandardValue("sampleRate"), StandardValue(std::int32_t(rate))},
                                  {StandardValue("channels"), StandardValue(std::int32_t(1))},
                                  {StandardValue("preferredBackend"), StandardValue("auto")}});
}

} // namespace

TEST(SystemAudioPluginCapture, ToneOfDefaultSinkArrivesAs20msEvents)
{
    ASSERT_EQ(vexo::test::defaultSink(), QStringLiteral("vexo_sink_a"));
    vexo::test::TonePlayer tone(440.0);
    PluginEngine engine;
    engine.listen();
    const StandardValue before = engine.call("getAccessDiagnostics");
    // Before the start the device entry must be missing altogether, not merely empty.
    EXPECT_EQ(before.find(QStringLiteral("activePlaybackDevice")), nullptr);
    ASSERT_EQ(engine.call("startCapture", startArgs(16000)), StandardValue(true));
    const StandardValue after = engine.call("getAccessDiagnostics");
    ASSERT_NE(after.find(QStringLiteral("activePlaybackDevice")), nullptr);
    // The diagnostics carry the sink's display name, which differs from the name vexo_sink_a used
    // to address it.
    EXPECT_EQ(*after.find(QStringLiteral("activePlaybackDevice")), StandardValue("VexoSinkA"));

    ASSERT_TRUE(engine.flowing());
    ASSERT_TRUE(engine.hearing());
    // 60 chunks of 20 ms are 1.2 s of sound.
    const auto chunks = engine.collect(60);
    QStringList quiet;
    for (size_t i = 0; i < chunks.size(); ++i) {
        // 640 bytes are 320 samples, 20 ms at the 16000 Hz asked for.
        ASSERT_EQ(chunks[i].size(), 640);
        // Quiet chunks do not fail the test themselves. Their positions are kept for the message
        // below, since a dropout also shifts the measured frequency.
        if (vexo::test::rms(vexo::test::samplesOf(chunks[i])) < 1000)
            quiet << QString::number(i);
    }
    EXPECT_FALSE(engine.offThread);
    const auto samples = joined(chunks);
    EXPECT_GT(vexo::test::rms(samples), 2000.0);
    EXPECT_NEAR(vexo::test::zeroCrossingFrequency(samples), 440.0, 15.0)
        << "quiet chunks: " << quiet.join(u' ').toStdString();
    EXPECT_EQ(engine.call("stopCapture"), StandardValue(true));
}

TEST(SystemAudioPluginCapture, DefaultSinkSwitchRebindsAndCaptureContinues)
{
    // Both tones play from start to end, so which one is heard tells which sink is being captured.
    vexo::test::TonePlayer toneA(440.0, "vexo_sink_a");
    vexo::test::TonePlayer toneB(1000.0, "vexo_sink_b");
    PluginEngine engine;
    engine.listen();
    ASSERT_EQ(engine.call("startCapture"), StandardValue(true));
    ASSERT_TRUE(engine.flowing());
    const auto before = joined(engine.collect(25));
    EXPECT_GT(vexo::test::toneLevel(before, 440.0), 2000.0);
    // The other tone must be at least ten times weaker, which rules out a capture that mixes both
    // sinks.
    EXPECT_LT(vexo::test::toneLevel(before, 1000.0), vexo::test::toneLevel(before, 440.0) / 10);
    {
        vexo::test::DefaultSinkScope switched(QStringLiteral("vexo_sink_b"));
        // The switch is followed in the background, so the diagnostics are polled until they name
        // the new device. The 20 chunks thrown away next may still hold sound from the old one.
        ASSERT_TRUE(waitUntil([&] {
            const StandardValue d = engine.call("getAccessDiagnostics");
            const StandardValue *name = d.find(QStringLiteral("activePlaybackDevice"));
            return name && *name == StandardValue("VexoSinkB");
        }));
        (void)engine.collect(20);
        // Only sink B carries the 1 kHz tone (the server may move A's tone along to the new default).
        EXPECT_GT(vexo::test::toneLevel(joined(engine.collect(40)), 1000.0), 2000.0);
    }
    // The scope has ended and must have put the default back, as the other tests rely on sink A.
    EXPECT_EQ(vexo::test::defaultSink(), QStringLiteral("vexo_sink_a"));
    (void)engine.call("stopCapture");
}

TEST(SystemAudioPluginCapture, StartArgumentsTable)
{
    struct Case
    {
        StandardValue arguments;
        size_t chunkBytes;
    };
    // Chunks last 20 ms, so their size shows the rate in use. 4000 Hz gives 320 bytes, 160
    // samples, so it was raised to 8000. The 64-bit value keeps only its low 32 bits, 44100, which
    // makes 882 samples or 1764 bytes. Asking for two channels still yields mono at 640 bytes. A
    // rate sent as a floating-point number and missing arguments both end at 16000.
    const Case cases[] = {
        {StandardValue(ValueMap{{StandardValue("sampleRate"), StandardValue(std::int32_t(4000))}}), 320},
        {StandardValue(ValueMap{{StandardValue("sampleRate"), StandardValue(16000.0)}}), 640},
        {StandardValue(), 640},
        {StandardValue(ValueMap{{StandardValue("sampleRate"), StandardValue(std::int64_t(0x100000000LL + 44100))}}),
         1764},
        {StandardValue(ValueMap{{StandardValue("sampleRate"), StandardValue(std::int32_t(16000))},
                                {StandardValue("channels"), StandardValue(std::int32_t(2))}}),
         640},
    };
    vexo::test::TonePlayer tone(440.0);
    PluginEngine engine;
    engine.listen();
    for (const auto &c : cases) {
        ASSERT_EQ(engine.call("startCapture", c.arguments), StandardValue(true)) << c.arguments.debugText().toStdString();
        ASSERT_TRUE(engine.flowing());
        for (const auto &chunk : engine.collect(3))
            EXPECT_EQ(size_t(chunk.size()), c.chunkBytes) << c.arguments.debugText().toStdString();
        (void)engine.call("stopCapture");
        // Chunks posted before the stop may still be queued. They are delivered and dropped here,
        // or the next case would measure chunks of the previous size.
        QCoreApplication::processEvents();
        engine.chunks.clear();
    }
}

TEST(SystemAudioPluginCapture, SecondStartKeepsFirstRate)
{
    vexo::test::TonePlayer tone(440.0);
    PluginEngine engine;
    engine.listen();
    ASSERT_EQ(engine.call("startCapture", startArgs(8000)), StandardValue(true));
    // Answers true without restarting, and the 320-byte chunks below show that the stream still
    // runs at 8000 Hz.
    EXPECT_EQ(engine.call("startCapture", startArgs(16000)), StandardValue(true));
    ASSERT_TRUE(engine.flowing());
    for (const auto &chunk : engine.collect(5))
        ASSERT_EQ(chunk.size(), 320);
    (void)engine.call("stopCapture");
}

TEST(SystemAudioPluginCapture, ListenerCanLeaveAndComeBack)
{
    vexo::test::TonePlayer tone(440.0);
    PluginEngine engine;
    engine.listen();
    ASSERT_EQ(engine.call("startCapture"), StandardValue(true));
    ASSERT_TRUE(engine.flowing());
    engine.events.cancel();
    // Lets events already under way arrive before the buffer is cleared. The 200 ms after that
    // would bring about ten chunks if the listener were still attached.
    QTest::qWait(100);
    engine.chunks.clear();
    QTest::qWait(200);
    EXPECT_TRUE(engine.chunks.empty());
    engine.listen();
    // There is no second startCapture: the capture ran on without a listener, and listening again
    // is enough to receive chunks.
    EXPECT_TRUE(engine.flowing());
    (void)engine.call("stopCapture");
}

TEST(SystemAudioPluginCapture, MethodsWithoutCapture)
{
    PluginEngine engine;
    EXPECT_EQ(engine.call("getCaptureBackend"), StandardValue("wasapiLoopback"));
    EXPECT_EQ(engine.call("resolvePreferredBackend"), StandardValue("wasapiLoopback"));
    EXPECT_EQ(engine.call("getAvailableBackends"), StandardValue(vexo::engine::ValueList{StandardValue("wasapiLoopback")}));
    EXPECT_EQ(engine.call("requestPermissions"), StandardValue(true));
    EXPECT_EQ(engine.call("openSystemAudioSettings"), StandardValue(true));
    EXPECT_EQ(engine.call("stopCapture"), StandardValue(true));
    // The capital S makes this an unknown method, which call() reports as a null value.
    EXPECT_EQ(engine.call("StartCapture"), StandardValue());
    const StandardValue diagnostics = engine.call("getAccessDiagnostics");
    ASSERT_NE(diagnostics.find(QStringLiteral("permissionsRequired")), nullptr);
    EXPECT_EQ(*diagnostics.find(QStringLiteral("permissionsRequired")), StandardValue(false));
}

TEST(SystemAudioPluginCapture, TwoEnginesCaptureIndependently)
{
    vexo::test::TonePlayer tone(440.0);
    PluginEngine a;
    PluginEngine b;
    a.listen();
    b.listen();
    ASSERT_EQ(a.call("startCapture"), StandardValue(true));
    ASSERT_EQ(b.call("startCapture"), StandardValue(true));
    ASSERT_TRUE(a.flowing());
    (void)a.call("stopCapture");
    EXPECT_TRUE(b.flowing());
    // Asked twice on purpose. The first call may be satisfied by chunks that came in before the
    // other engine stopped; it clears them, so the second needs new ones.
    EXPECT_TRUE(b.flowing());
    (void)b.call("stopCapture");
}

// The sound server goes away mid-capture and comes back: the capture reopens on the new server
// and from then on follows its default-sink changes as before. The server is left running.
TEST(SystemAudioPluginCapture, FollowsDefaultSinkAfterTheSoundServerRestarts)
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    ASSERT_TRUE(server.startsWith(QLatin1String("unix:")) && server.endsWith(QLatin1String("/native")));
    // Cuts "unix:" (5 characters) from the front and "/native" (7) from the end:
    // unix:/tmp/p/native gives /tmp/p, the directory passed to the script.
    const QString dir = server.mid(5, server.size() - 5 - 7);
    auto restartServer = [&dir] {
        QProcess process;
        process.start(QStringLiteral(VEXO_SOURCE_DIR "/tests/support/pulse_fixture.sh"), {QStringLiteral("start"), dir});
        // Succeeds only if the script both ends within 20 s and exits with 0.
        return process.waitForFinished(20000) && process.exitCode() == 0;
    };
    PluginEngine engine;
    engine.listen();
    auto onSinkB = [&engine] {
        const StandardValue d = engine.call("getAccessDiagnostics");
        const StandardValue *name = d.find(QStringLiteral("activePlaybackDevice"));
        return name && *name == StandardValue("VexoSinkB");
    };
    {
        // The player is confined to this block so that its connection is closed before the server
        // is restarted.
        vexo::test::TonePlayer tone(440.0, "vexo_sink_a");
        ASSERT_EQ(engine.call("startCapture"), StandardValue(true));
        ASSERT_TRUE(engine.flowing());
    }
    ASSERT_TRUE(restartServer());
    // The new server must start out with sink A as default, or the switch to B further down would
    // change nothing.
    ASSERT_EQ(vexo::test::defaultSink(), QStringLiteral("vexo_sink_a"));

    // New players, because these streams have to be opened on the restarted server.
    vexo::test::TonePlayer toneA(440.0, "vexo_sink_a");
    vexo::test::TonePlayer toneB(1000.0, "vexo_sink_b");
    // Back on the new server's default sink.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each attempt empties the buffer and judges only the next 200 ms, about ten chunks,
            // so sound from before the restart cannot pass for a recovery.
            engine.chunks.clear();
            QTest::qWait(200);
            return vexo::test::toneLevel(joined(std::exchange(engine.chunks, {})), 440.0) > 2000.0;
        },
        15000));
    {
        vexo::test::DefaultSinkScope switched(QStringLiteral("vexo_sink_b"));
        // Reopening alone does not satisfy this; the capture must also notice default-sink changes
        // on its new connection.
        ASSERT_TRUE(waitUntil(onSinkB, 8000));
        (void)engine.collect(20);
        // The 20 chunks dropped just before may still carry sink A's sound; the 40 measured here
        // are 0.8 s from sink B.
        EXPECT_GT(vexo::test::toneLevel(joined(engine.collect(40)), 1000.0), 2000.0);
    }
    EXPECT_EQ(vexo::test::defaultSink(), QStringLiteral("vexo_sink_a"));
    (void)engine.call("stopCapture");
}
