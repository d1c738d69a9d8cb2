#include "pulse_test_support.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <chrono>
#include <mutex>

using namespace vexo_desktop;
using namespace std::chrono_literals;

namespace {

// Collects every chunk the capture thread sends.
struct ChunkLog
{
    std::mutex mutex;
    std::vector<QByteArray> chunks;

    size_t count()
    {
        std::lock_guard lock(mutex);
        return chunks.size();
    }

    // Waits for the stream to flow, then drops what came so far.
    bool flowing()
    {
        const bool ok = vexo::test::waitFor([this] { return count() > 0; });
        take();
        return ok;
    }

    std::vector<QByteArray> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(chunks, {});
    }
};

class LogSink : public CaptureEventSink
{
public:
    explicit LogSink(ChunkLog &log)
        : m_log(log)
    {
    }
    void success(const QByteArray &chunk) override
    {
        std::lock_guard lock(m_log.mutex);
        m_log.chunks.push_back(chunk);
    }

private:
    ChunkLog &m_log;
};

std::vector<int16_t> joined(const std::vector<QByteArray> &chunks, size_t skip)
{
    QByteArray all;
    for (size_t i = skip; i < chunks.size(); ++i)
        all.append(chunks[i]);
    return vexo::test::samplesOf(all);
}

struct LoopbackFixture : ::testing::Test
{
    ChunkLog log;
    VexoDesktopPlugin plugin;

    void SetUp() override { plugin.OnListen(std::make_unique<LogSink>(log)); }
    void TearDown() override { (void)plugin.HandleMethodCall(QStringLiteral("stopCapture"), {}); }
};

} // namespace

TEST_F(LoopbackFixture, CapturesToneOfDefaultSinkIn20msChunks)
{
    ASSERT_EQ(vexo::test::defaultSink(), QStringLiteral("vexo_sink_a"));
    vexo::test::TonePlayer tone(440.0);
    const auto reply = plugin.HandleMethodCall(
        QStringLiteral("startCapture"),
        QVariantMap{{QStringLiteral("sampleRate"), 16000}, {QStringLiteral("channels"), 1},
                    {QStringLiteral("preferredBackend"), QStringLiteral("auto")}});
    ASSERT_EQ(reply.kind, vexo::audio::ChannelReply::Kind::Success);
    EXPECT_EQ(plugin.GetAccessDiagnostics().value(QStringLiteral("activePlaybackDevice")).toString(),
              QStringLiteral("VexoSinkA"));
    ASSERT_TRUE(log.flowing());
    std::this_thread::sleep_for(1500ms);
    const auto chunks = log.take();
    // 1.5 s is about 75 chunks; allow start-up latency.
    ASSERT_GE(chunks.size(), 50u);
    for (const auto &chunk : chunks)
        ASSERT_EQ(chunk.size(), 640);
    const auto samples = joined(chunks, 2);
    EXPECT_GT(vexo::test::rms(samples), 2000.0);
    EXPECT_NEAR(vexo::test::zeroCrossingFrequency(samples), 440.0, 15.0);
}

TEST_F(LoopbackFixture, DefaultSinkSwitchRebindsAndCaptureContinues)
{
    vexo::test::TonePlayer toneA(440.0, "vexo_sink_a");
    vexo::test::TonePlayer toneB(1000.0, "vexo_sink_b");
    ASSERT_EQ(plugin.HandleMethodCall(QStringLiteral("startCapture"), {}).kind,
              vexo::audio::ChannelReply::Kind::Success);
    ASSERT_TRUE(log.flowing());
    std::this_thread::sleep_for(500ms);
    const auto before = joined(log.take(), 5);
    EXPECT_GT(vexo::test::toneLevel(before, 440.0), 2000.0);
    EXPECT_LT(vexo::test::toneLevel(before, 1000.0), vexo::test::toneLevel(before, 440.0) / 10);
    {
        vexo::test::DefaultSinkScope switched(QStringLiteral("vexo_sink_b"));
        ASSERT_TRUE(vexo::test::waitFor(
            [&] { return plugin.capture().ActivePlaybackDeviceName() == QStringLiteral("VexoSinkB"); }));
        // An idle null sink starts rendering late; judge the stream once it runs on the new sink.
        ASSERT_TRUE(vexo::test::waitFor([&] { return log.count() >= 20; }));
        (void)log.take();
        ASSERT_TRUE(vexo::test::waitFor([&] { return log.count() >= 40; }));
        const auto after = log.take();
        // Only sink B carries the 1 kHz tone (the server may move A's tone along to the new default).
        EXPECT_GT(vexo::test::toneLevel(joined(after, 0), 1000.0), 2000.0);
        EXPECT_GE(plugin.capture().rebindCount(), 1);
        EXPECT_EQ(plugin.capture().ActivePlaybackDeviceName(), QStringLiteral("VexoSinkB"));
    }
    EXPECT_EQ(vexo::test::defaultSink(), QStringLiteral("vexo_sink_a"));
}

TEST_F(LoopbackFixture, StartArgumentsTable)
{
    struct Case
    {
        QVariant arguments;
        int rate;
    };
    const Case cases[] = {
        {QVariantMap{{QStringLiteral("sampleRate"), 4000}}, 8000},
        {QVariantMap{{QStringLiteral("sampleRate"), 16000.0}}, 16000},
        {QVariant(), 16000},
        {QVariantMap{{QStringLiteral("sampleRate"), qlonglong(0x100000000LL + 44100)}}, 44100},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(plugin.HandleMethodCall(QStringLiteral("startCapture"), c.arguments).kind,
                  vexo::audio::ChannelReply::Kind::Success);
        EXPECT_EQ(plugin.capture().sampleRate(), c.rate);
        (void)plugin.HandleMethodCall(QStringLiteral("stopCapture"), {});
    }
}

TEST_F(LoopbackFixture, SecondStartKeepsFirstRateAndStereoRequestStaysMono)
{
    vexo::test::TonePlayer tone(440.0);
    ASSERT_EQ(plugin.HandleMethodCall(QStringLiteral("startCapture"),
                                      QVariantMap{{QStringLiteral("sampleRate"), 8000}, {QStringLiteral("channels"), 2}})
                  .kind,
              vexo::audio::ChannelReply::Kind::Success);
    EXPECT_EQ(plugin.HandleMethodCall(QStringLiteral("startCapture"),
                                      QVariantMap{{QStringLiteral("sampleRate"), 16000}})
                  .value,
              QVariant(true));
    EXPECT_EQ(plugin.capture().sampleRate(), 8000);
    ASSERT_TRUE(log.flowing());
    std::this_thread::sleep_for(200ms);
    const auto chunks = log.take();
    ASSERT_FALSE(chunks.empty());
    for (const auto &chunk : chunks)
        ASSERT_EQ(chunk.size(), 320);
}

TEST_F(LoopbackFixture, ListenerCanLeaveAndComeBack)
{
    vexo::test::TonePlayer tone(440.0);
    ASSERT_EQ(plugin.HandleMethodCall(QStringLiteral("startCapture"), {}).kind,
              vexo::audio::ChannelReply::Kind::Success);
    ASSERT_TRUE(log.flowing());
    plugin.OnCancel();
    (void)log.take();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(log.take().empty());
    plugin.OnListen(std::make_unique<LogSink>(log));
    EXPECT_TRUE(log.flowing());
}

TEST(SystemAudioPlugin, MethodsWithoutCapture)
{
    VexoDesktopPlugin plugin;
    using Kind = vexo::audio::ChannelReply::Kind;
    EXPECT_EQ(plugin.HandleMethodCall(QStringLiteral("getCaptureBackend"), {}).value.toString(),
              QStringLiteral("wasapiLoopback"));
    EXPECT_EQ(plugin.HandleMethodCall(QStringLiteral("getAvailableBackends"), {}).value.toList(),
              QVariantList{QStringLiteral("wasapiLoopback")});
    EXPECT_EQ(plugin.HandleMethodCall(QStringLiteral("requestPermissions"), {}).value, QVariant(true));
    EXPECT_EQ(plugin.HandleMethodCall(QStringLiteral("stopCapture"), {}).value, QVariant(true));
    EXPECT_EQ(plugin.HandleMethodCall(QStringLiteral("StartCapture"), {}).kind, Kind::NotImplemented);
    const QVariantMap diagnostics = plugin.GetAccessDiagnostics();
    EXPECT_FALSE(diagnostics.contains(QStringLiteral("activePlaybackDevice")));
    EXPECT_EQ(diagnostics.value(QStringLiteral("permissionsRequired")), QVariant(false));
}

TEST(SystemAudioPlugin, TwoEnginesCaptureIndependently)
{
    vexo::test::TonePlayer tone(440.0);
    ChunkLog logA;
    ChunkLog logB;
    VexoDesktopPlugin a;
    VexoDesktopPlugin b;
    a.OnListen(std::make_unique<LogSink>(logA));
    b.OnListen(std::make_unique<LogSink>(logB));
    ASSERT_TRUE(a.capture().Start(16000, 1));
    ASSERT_TRUE(b.capture().Start(16000, 1));
    ASSERT_TRUE(logA.flowing());
    a.capture().Stop();
    EXPECT_TRUE(logB.flowing());
    EXPECT_TRUE(logB.flowing());
    EXPECT_TRUE(b.capture().IsRunning());
    EXPECT_FALSE(a.capture().IsRunning());
}
