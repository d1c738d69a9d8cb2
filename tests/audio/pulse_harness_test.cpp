// The private sound server the audio tests run against (a PulseAudio daemon, or PipeWire with its
// PulseAudio server): the test process reaches it and nothing of the user's session, the sine
// source is live and a tone played into a null sink comes back from its monitor.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <QDBusConnection>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kHarnessRate = 16000;

struct SimpleStream
{
    pa_simple *handle = nullptr;
    ~SimpleStream()
    {
        if (handle)
            pa_simple_free(handle);
    }
};

pa_sample_spec monoSpec()
{
    return pa_sample_spec{PA_SAMPLE_S16LE, kHarnessRate, 1};
}

std::vector<int16_t> record(const char *source, size_t samples)
{
    const pa_sample_spec spec = monoSpec();
    int error = 0;
    SimpleStream stream{pa_simple_new(nullptr, "vexo-tests", PA_STREAM_RECORD, source, "record", &spec, nullptr,
                                      nullptr, &error)};
    EXPECT_NE(stream.handle, nullptr) << pa_strerror(error);
    std::vector<int16_t> out(samples);
    if (stream.handle) {
        EXPECT_EQ(pa_simple_read(stream.handle, out.data(), out.size() * sizeof(int16_t), &error), 0)
            << pa_strerror(error);
    }
    return out;
}

double rms(const std::vector<int16_t> &samples, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(samples.size() - from));
}

// Frequency from rising zero crossings; good enough to tell 440 Hz from 1 kHz.
double frequency(const std::vector<int16_t> &samples, size_t from)
{
    int crossings = 0;
    for (size_t i = from + 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    return crossings * double(kHarnessRate) / double(samples.size() - from);
}

} // namespace

// Under a desktop session the audio tests would otherwise play into the developer's speakers and
// reach their session bus (which PipeWire's own processes look for too).
TEST(PulseHarness, TestsReachOnlyThePrivateServerAndNoSessionBus)
{
    const QString dir = qEnvironmentVariable("VEXO_TEST_PULSE_DIR");
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_EQ(qEnvironmentVariable("PULSE_SERVER"), QStringLiteral("unix:") + dir + QStringLiteral("/native"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("PIPEWIRE_REMOTE"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("PIPEWIRE_RUNTIME_DIR"));
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected()) << "an audio test reached a session bus";

    // The server that answers is the one the fixture started, of the kind it reports.
    QFile kindFile(dir + QStringLiteral("/server"));
    ASSERT_TRUE(kindFile.open(QIODevice::ReadOnly));
    const QString kind = QString::fromUtf8(kindFile.readAll()).trimmed();
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    ASSERT_TRUE(pactl.waitForFinished(5000));
    const QString info = QString::fromUtf8(pactl.readAllStandardOutput());
    EXPECT_TRUE(info.contains(QStringLiteral("Server String: unix:") + dir + QStringLiteral("/native"))) << info.toStdString();
    const QString serverName = kind == QLatin1String("pipewire") ? QStringLiteral("Server Name: PulseAudio (on PipeWire")
                                                                 : QStringLiteral("Server Name: pulseaudio");
    EXPECT_TRUE(info.contains(serverName)) << kind.toStdString() << "\n" << info.toStdString();
}

TEST(PulseHarness, SineSourceCarriesA440HzTone)
{
    const auto samples = record("vexo_sine", kHarnessRate);
    EXPECT_GT(rms(samples, 0), 1000.0);
    EXPECT_NEAR(frequency(samples, 0), 440.0, 20.0);
}

TEST(PulseHarness, NullSinkMonitorReturnsWhatWasPlayed)
{
    std::thread player([] {
        const pa_sample_spec spec = monoSpec();
        int error = 0;
        SimpleStream stream{pa_simple_new(nullptr, "vexo-tests", PA_STREAM_PLAYBACK, "vexo_sink_b", "tone", &spec,
                                          nullptr, nullptr, &error)};
        ASSERT_NE(stream.handle, nullptr) << pa_strerror(error);
        std::vector<int16_t> tone(kHarnessRate * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(12000 * std::sin(2 * std::numbers::pi * 1000.0 * double(i) / kHarnessRate));
        pa_simple_write(stream.handle, tone.data(), tone.size() * sizeof(int16_t), &error);
        pa_simple_drain(stream.handle, &error);
    });
    const auto samples = record("vexo_sink_b.monitor", kHarnessRate);
    player.join();
    // The stream starts a little after recording does; judge the last half.
    EXPECT_GT(rms(samples, kHarnessRate / 2), 1000.0);
    EXPECT_NEAR(frequency(samples, kHarnessRate / 2), 1000.0, 40.0);
}
