// A short recording played through the app's media player on the private sound server.

#include "media_player/media_player_audio_backend.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/support/gateway_fixture.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

constexpr int kRate = 16000;

// A mono 16-bit PCM file of a 1 kHz tone: the canonical 44-byte RIFF header and the samples.
void writeToneFile(const QString &path, int milliseconds)
{
    const quint32 samples = quint32(kRate * milliseconds / 1000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(12000 * std::sin(2 * std::numbers::pi * 1000.0 * double(i) / kRate));
}

double monitorLevelWhile(const std::function<bool()> &playing)
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    int error = 0;
    std::vector<int16_t> block(kRate / 20);
    // Fragments of one block: the server's default is its own (PipeWire's PulseAudio server sends
    // two seconds at a time, longer than the whole tone).
    const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(block.size() * 2)};
    pa_simple *stream = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_RECORD, "vexo_sink_a.monitor", "monitor", &spec,
                                      nullptr, &attr, &error);
    if (!stream)
        return 0;
    double peak = 0;
    while (playing()) {
        if (pa_simple_read(stream, block.data(), block.size() * 2, &error) != 0)
            break;
        double sum = 0;
        for (const int16_t s : block)
            sum += double(s) * s;
        peak = std::max(peak, std::sqrt(sum / double(block.size())));
    }
    pa_simple_free(stream);
    return peak;
}

TEST(MeetingAudioPlayback, AToneFilePlaysToTheEndThroughTheDefaultSink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    writeToneFile(path, 1500);

    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>(), QStringLiteral("failed"));
    QCoro::waitFor(controller.load(QUrl::fromLocalFile(path).toString()));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused) << controller.state().errorText.value_or(QString()).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return controller.state().durationMs > 0; }, 5000));
    EXPECT_NEAR(double(controller.state().durationMs), 1500.0, 150.0);

    std::atomic<bool> done{false};
    double level = 0;
    std::thread listener([&] { level = monitorLevelWhile([&] { return !done.load(); }); });
    QCoro::waitFor(controller.play());
    qint64 furthest = 0;
    const bool completed = test::waitUntil([&] {
        furthest = std::max(furthest, controller.state().positionMs);
        return controller.state().phase == MeetingAudioPhase::completed;
    }, 10000);
    done = true;
    listener.join();
    ASSERT_TRUE(completed) << int(controller.state().phase);
    EXPECT_GT(furthest, 500);
    EXPECT_EQ(controller.state().positionMs, 0);
    EXPECT_GT(level, 1000.0) << "nothing reached the sink";
}

TEST(MeetingAudioPlayback, AFileThatIsNotAudioEndsInTheErrorPhase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a recording");
    file.close();
    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>(), QStringLiteral("failed"));
    QCoro::waitFor(controller.load(QUrl::fromLocalFile(path).toString()));
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::error);
    EXPECT_EQ(controller.state().errorText, QStringLiteral("failed"));
}

// The app's player knows the private server's sinks as output devices; told there is none, it
// refuses to start and the controller says why.
TEST(MeetingAudioPlayback, WithoutAnOutputDeviceThePlayerRefusesAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    writeToneFile(path, 500);
    EXPECT_TRUE(MediaPlayerAudioBackend().hasOutputDevice());

    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>([] { return false; }),
                                            QStringLiteral("failed"), QStringLiteral("no output device"));
    QCoro::waitFor(controller.load(QUrl::fromLocalFile(path).toString()));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused);
    QCoro::waitFor(controller.play());
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::error);
    EXPECT_EQ(controller.state().errorText, QStringLiteral("no output device"));
}

} // namespace
} // namespace vexo
