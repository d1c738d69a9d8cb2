// A short recording played through the app's media player on the private sound server.

#include "media_player/media_player_audio_backend.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/support/event_loop_gap_meter.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/object_store_state.h"

#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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

// The player is told what a file holds: a type it decodes loads, one it cannot is refused before
// it is tried, and a type that says nothing leaves it to the data.
TEST(MeetingAudioPlayback, AFileLoadsOnlyAsATypeThePlayerDecodes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    writeToneFile(path, 300);
    const struct
    {
        const char *mimeType;
        bool loads;
    } cases[] = {{"audio/wav", true}, {"application/octet-stream", true}, {"", true}, {"application/pdf", false}};
    for (const auto &c : cases) {
        MediaPlayerAudioBackend backend;
        const MeetingAudioPlayerBackend::LoadResult loaded
            = QCoro::waitFor(backend.load(QUrl::fromLocalFile(path).toString(), QString::fromLatin1(c.mimeType)));
        EXPECT_EQ(loaded.ok, c.loads) << c.mimeType;
    }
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

// The stand-in on a thread of its own, as the real store is another machine: a UI thread that waits
// on the stream must not also be the one that serves it.
class StandInOnItsOwnThread
{
public:
    StandInOnItsOwnThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onServerThread([this] {
            m_server = std::make_unique<gateway::GatewayServer>();
            m_listening = m_server->listenLocal(0) && m_server->listenLocalTls(0);
        });
    }
    ~StandInOnItsOwnThread()
    {
        onServerThread([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    [[nodiscard]] bool listening() const { return m_listening; }

    // Stores the bytes under the key; their signed https address.
    QUrl store(const QString &key, const QByteArray &bytes, const QByteArray &contentType)
    {
        QUrl url;
        onServerThread([&] {
            auto &store = m_server->areaState<gateway::ObjectStoreState>();
            store.objects.insert(key, gateway::ObjectStoreState::Object(bytes, contentType, gateway::ossEtagOf(bytes)));
            url = gateway::ObjectStoreState::signedGetUrl(m_server->tlsBaseUrl(), key,
                                                          QDateTime::currentSecsSinceEpoch() + 3600);
        });
        return url;
    }

private:
    void onServerThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<gateway::GatewayServer> m_server;
    bool m_listening = false;
};

// Ends the process when a case has not finished in time: a frozen UI thread runs no timer of its own.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit, const char *what)
        : m_thread([this, limit, what] {
            std::unique_lock lock(m_mutex);
            if (!m_finished.wait_for(lock, limit, [this] { return m_done; })) {
                std::fprintf(stderr, "%s: not done within %llds, the UI thread is stuck\n", what,
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_thread;
};

// A recording streamed over https from the store plays to its end without the window stopping,
// then plays again from the start.
TEST(MeetingAudioPlayback, AStreamedRecordingEndsWithoutFreezingAndPlaysAgain)
{
    const Watchdog watchdog(std::chrono::seconds(90), "streamed recording to its end");
    StandInOnItsOwnThread standIn;
    ASSERT_TRUE(standIn.listening());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    // Long enough that the stream is not all in the player's first read of it.
    constexpr int kToneMs = 6000;
    writeToneFile(path, kToneMs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QUrl url = standIn.store(QStringLiteral("quarnasst/quarn/meeting/u-1/tone.wav"), file.readAll(), "audio/wav");

    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>(), QStringLiteral("failed"));
    QCoro::waitFor(controller.load(url.toString()));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused) << controller.state().errorText.value_or(QString()).toStdString();

    // Measured from the press until the end has passed, however slow the machine plays.
    test::EventLoopGapMeter meter;
    const auto playToTheEnd = [&] {
        qint64 longest = meter.measure([&] { controller.play(); });
        QElapsedTimer waited;
        waited.start();
        while (controller.state().phase != MeetingAudioPhase::completed && waited.elapsed() < 30000)
            longest = std::max(longest, meter.measure([] {}, 200));
        return std::max(longest, meter.measure([] {}, 300)); // what the end queued
    };
    // Seeks: mid-way while playing, and after the end; each keeps the window turning and moves the position.
    const auto waitForPosition = [&](const std::function<bool(qint64)> &pred) {
        QElapsedTimer waited;
        waited.start();
        qint64 longest = 0;
        while (!pred(controller.state().positionMs) && waited.elapsed() < 15000)
            longest = std::max(longest, meter.measure([] {}, 100));
        return longest;
    };
    qint64 gapSeekPlaying = meter.measure([&] { controller.play(); });
    gapSeekPlaying = std::max(gapSeekPlaying, waitForPosition([](qint64 at) { return at > 0; }));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::playing) << int(controller.state().phase);
    ASSERT_LT(controller.state().positionMs, 2000);
    gapSeekPlaying = std::max(gapSeekPlaying, meter.measure([&] { controller.seek(kToneMs / 2); }, 300));
    gapSeekPlaying = std::max(gapSeekPlaying, waitForPosition([](qint64 at) { return at > kToneMs / 2; }));
    EXPECT_LT(gapSeekPlaying, 500) << "the window stopped on a seek while playing";
    EXPECT_GT(controller.state().positionMs, kToneMs / 2) << "the position never moved past the seek";
    EXPECT_LT(controller.state().positionMs, kToneMs / 2 + 2000);

    const qint64 gapToEnd = playToTheEnd();
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);
    EXPECT_LT(gapToEnd, 500) << "the window stopped while the recording ended";
    EXPECT_EQ(controller.state().positionMs, 0);

    const qint64 gapSeekEnded = meter.measure([&] { controller.seek(kToneMs / 3); }, 300);
    EXPECT_LT(gapSeekEnded, 500) << "the window stopped on a seek after the end";
    EXPECT_EQ(controller.state().positionMs, kToneMs / 3);
    qint64 gapResume = meter.measure([&] { controller.play(); });
    gapResume = std::max(gapResume, waitForPosition([](qint64 at) { return at > kToneMs / 3; }));
    EXPECT_LT(gapResume, 500) << "the window stopped playing on from a seek after the end";
    EXPECT_GT(controller.state().positionMs, kToneMs / 3) << "playing on after the seek never moved";
    EXPECT_LT(controller.state().positionMs, kToneMs / 3 + 2000) << "playing on did not start at the seek";
    gapResume = std::max(gapResume, playToTheEnd());
    EXPECT_LT(gapResume, 500) << "the window stopped while the recording ended after a seek";
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);

    // Played again: from the start, through to the end once more.
    qint64 firstPosition = -1;
    QObject positions;
    QObject::connect(&controller, &MeetingAudioPlayerController::changed, &positions, [&] {
        if (firstPosition < 0 && controller.state().phase == MeetingAudioPhase::playing && controller.state().positionMs > 0)
            firstPosition = controller.state().positionMs;
    });
    const qint64 gapReplay = playToTheEnd();
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);
    EXPECT_LT(gapReplay, 500);
    EXPECT_GE(firstPosition, 0) << "the position never moved on the second play";
    EXPECT_LT(firstPosition, 500);
}

} // namespace
} // namespace vexo
