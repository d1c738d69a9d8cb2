// The capture engine against a scripted sound server: format checks and re-binding after failures.

#include "system_audio_plugin/vexo_desktop_plugin.h"
#include "tests/support/direct_method_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

using namespace vexo_desktop;
using vexo::audio::PacketCaptureStream;
using vexo::audio::SampleEncoding;
using vexo::audio::StreamFormat;

namespace {

// A stream that hands out 10 ms float stereo packets of a constant value, then fails if told to.
class ScriptedStream : public PacketCaptureStream
{
public:
    // A positive packetsBeforeFailure is the number of packets that can be read before each call
    // fails. A negative one never runs out, which the tests use for a healthy device.
    ScriptedStream(StreamFormat format, QString name, float value, int packetsBeforeFailure)
        : m_format(format)
        , m_name(std::move(name))
        , m_value(value)
        , m_left(packetsBeforeFailure)
    {
    }
    StreamFormat format() const override { return m_format; }
    QString deviceName() const override { return m_name; }
    Status nextPacketSize(qsizetype &bytes) override
    {
        bytes = 0;
        if (m_left == 0)
            return Status::Failed;
        // Paces the reader, since a packet is always ready and the capture loop would otherwise
        // spin on a stream that never ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        bytes = qsizetype(m_format.sampleRate / 100) * m_format.frameBytes();
        return Status::Ok;
    }
    Status readPacket(QByteArray &out, bool &silent) override
    {
        if (m_left == 0)
            return Status::Failed;
        // Only a positive count goes down, so -1 stays -1 and can never reach the failing value 0.
        if (m_left > 0)
            --m_left;
        const int frames = m_format.sampleRate / 100;
        std::vector<float> samples(size_t(frames * m_format.channels), m_value);
        out = QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 4));
        silent = false;
        return Status::Ok;
    }

private:
    StreamFormat m_format;
    QString m_name;
    float m_value;
    int m_left;
};

// The scripted order of device openings, shared by the test and the systems the plugin creates.
// Each open takes one entry from the front, and an entry may return null to play a missing device.
struct Script
{
    std::mutex mutex;
    std::deque<std::function<std::unique_ptr<PacketCaptureStream>()>> opens;
    int openCalls = 0;
};

class ScriptedSystem : public vexo::audio::AudioSystem
{
public:
    explicit ScriptedSystem(Script &script)
        : m_script(script)
    {
    }
    // An empty script and an entry returning null look the same to the engine: no stream, and a
    // reason. The entry runs while the mutex is held, so it must not lock the script itself.
    std::unique_ptr<PacketCaptureStream> openLoopback(QString *reason) override
    {
        std::lock_guard lock(m_script.mutex);
        ++m_script.openCalls;
        if (m_script.opens.empty()) {
            *reason = QStringLiteral("No default playback device");
            return nullptr;
        }
        // Moved out before the pop, which destroys the element in the queue.
        auto open = std::move(m_script.opens.front());
        m_script.opens.pop_front();
        auto stream = open();
        if (!stream)
            *reason = QStringLiteral("No default playback device");
        return stream;
    }
    std::unique_ptr<PacketCaptureStream> openMicrophone(const QString &, int, int, QString *) override { return {}; }
    QString defaultInputId() override { return {}; }
    QList<vexo::audio::InputDeviceInfo> inputDevices(bool *ok) override
    {
        *ok = true;
        return {};
    }
    std::unique_ptr<vexo::audio::Subscription> watchPlaybackDevices(std::function<void()>) override
    {
        return std::make_unique<vexo::audio::Subscription>();
    }
    std::unique_ptr<vexo::audio::Subscription> watchInputDevices(std::function<void()>) override
    {
        return std::make_unique<vexo::audio::Subscription>();
    }

private:
    Script &m_script;
};

// Records the first sample of the latest chunk and the number of chunks. It holds references only,
// so the counters must outlive the plugin that owns the sink.
class CountingSink : public CaptureEventSink
{
public:
    explicit CountingSink(std::atomic<int> &count, std::atomic<int> &lastSample)
        : m_count(count)
        , m_last(lastSample)
    {
    }
    void success(const QByteArray &chunk) override
    {
        int16_t v;
        // Copying the two bytes avoids reading a char buffer through an int16_t pointer, which
        // alignment and aliasing rules do not permit in general.
        std::memcpy(&v, chunk.constData(), 2);
        // Stored before the count goes up, so a test that has seen chunks > 0 can rely on the
        // sample being set.
        m_last = v;
        ++m_count;
    }

private:
    std::atomic<int> &m_count;
    std::atomic<int> &m_last;
};

const StreamFormat kEngineFloatStereo{SampleEncoding::Float32, 32, 48000, 2};

// Polls up to 300 times with 10 ms pauses, so a condition gets about three seconds before the test
// fails. Needed because chunks and device changes arrive from the capture thread.
bool waitFor(const std::function<bool()> &fn)
{
    for (int i = 0; i < 300; ++i) {
        if (fn())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The script and counters are declared before the plugin on purpose: members are destroyed in
// reverse order, so the plugin goes first, while the data its system and sink refer to still
// exists.
struct ScriptedEngine : ::testing::Test
{
    Script script;
    std::atomic<int> chunks{0};
    std::atomic<int> lastSample{0};
    std::unique_ptr<VexoDesktopPlugin> plugin;

    void SetUp() override
    {
        // The plugin receives a factory, not a system, so each system it makes reads from the same
        // script and a later open continues where the last one stopped.
        plugin = std::make_unique<VexoDesktopPlugin>([this] { return std::make_unique<ScriptedSystem>(script); });
        plugin->OnListen(std::make_unique<CountingSink>(chunks, lastSample));
    }

    vexo::test::DirectAnswer call(const char *method)
    {
        return vexo::test::callDirect(
            [this](const auto &c, auto r) { plugin->HandleMethodCall(c, r); }, QString::fromLatin1(method));
    }
};

} // namespace

// The caller gets a general code and message without details, while the precise reason is kept on
// the capture object. The stream itself opens here; it is its format that makes the start fail.
TEST_F(ScriptedEngine, UnsupportedMixFormatFailsTheStart)
{
    script.opens.push_back([] {
        return std::make_unique<ScriptedStream>(StreamFormat{SampleEncoding::Other, 24, 48000, 2}, "Sink", 0.5f, -1);
    });
    const auto reply = call("startCapture");
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.error.code, QStringLiteral("CAPTURE_ERROR"));
    EXPECT_EQ(reply.error.message, QStringLiteral("WASAPI Loopback 启动失败，请确认系统默认播放设备可用"));
    EXPECT_TRUE(reply.error.details.isNull());
    EXPECT_EQ(plugin->capture().lastFailureReason(), QStringLiteral("Unsupported mix format"));
    EXPECT_FALSE(plugin->capture().IsRunning());
}

TEST_F(ScriptedEngine, NoPlaybackDeviceFailsThenLaterStartSucceeds)
{
    // The script is still empty, so this start finds no device. The failure must leave nothing
    // behind that blocks the second start.
    EXPECT_EQ(call("startCapture").error.code, QStringLiteral("CAPTURE_ERROR"));
    EXPECT_TRUE(plugin->capture().ActivePlaybackDeviceName().isEmpty());
    script.opens.push_back([] { return std::make_unique<ScriptedStream>(kEngineFloatStereo, "Sink", 0.5f, -1); });
    EXPECT_EQ(call("startCapture").value, vexo::engine::StandardValue(true));
    EXPECT_TRUE(waitFor([&] { return chunks > 0; }));
    // 0.5 * 32767 = 16383.5, truncated.
    EXPECT_EQ(lastSample.load(), 16383);
}

// A dead stream re-binds; while no device opens the thread retries every 200 ms, then carries on.
TEST_F(ScriptedEngine, StreamFailureRebindsWithRetry)
{
    // The first stream ends after ten packets, the next open finds no device and the third gives a
    // lasting one. That makes one open for the start and two for re-binding, the three calls
    // checked below.
    script.opens.push_back([] { return std::make_unique<ScriptedStream>(kEngineFloatStereo, "First", 0.5f, 10); });
    script.opens.push_back([] { return nullptr; });
    script.opens.push_back([] { return std::make_unique<ScriptedStream>(kEngineFloatStereo, "Second", -0.25f, -1); });
    ASSERT_TRUE(plugin->capture().Start(16000, 1));
    ASSERT_TRUE(waitFor([&] { return plugin->capture().ActivePlaybackDeviceName() == QStringLiteral("Second"); }));
    // The new name can be visible before any of its sound has arrived, so the sample is waited for
    // separately: -0.25 * 32767 = -8191.75, truncated to -8191.
    EXPECT_TRUE(waitFor([&] { return lastSample.load() == -8191; }));
    EXPECT_EQ(script.openCalls, 3);
    EXPECT_GE(plugin->capture().rebindCount(), 2);
    EXPECT_TRUE(plugin->capture().Stop());
    EXPECT_FALSE(plugin->capture().IsRunning());
}

TEST_F(ScriptedEngine, DeviceWithUnreadableFormatIsNotUsedOnRebind)
{
    // The second device has a format the converter refuses: no silence from it, the next device is used.
    script.opens.push_back([] { return std::make_unique<ScriptedStream>(kEngineFloatStereo, "First", 0.5f, 5); });
    script.opens.push_back([] {
        return std::make_unique<ScriptedStream>(StreamFormat{SampleEncoding::Other, 32, 48000, 2}, "Odd", 0.0f, -1);
    });
    script.opens.push_back([] { return std::make_unique<ScriptedStream>(kEngineFloatStereo, "Third", 0.25f, -1); });
    ASSERT_TRUE(plugin->capture().Start(16000, 1));
    ASSERT_TRUE(waitFor([&] { return plugin->capture().ActivePlaybackDeviceName() == QStringLiteral("Third"); }));
    // The three streams carry different values, so 8191 (0.25 * 32767, truncated) can only come
    // from the third; the first gives 16383.
    EXPECT_TRUE(waitFor([&] { return lastSample.load() == 8191; }));
    plugin->capture().Stop();
}
