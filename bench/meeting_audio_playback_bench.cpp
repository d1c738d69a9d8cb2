// The longest the window waits while a meeting's recording streams from the store: the detail page
// of a six-hour meeting in a shown window, its audio on the app's media player, the recording an m4a
// indexed at its end (as recorders write it) on the stand-in's store over https, on a thread of its
// own as a real store is another machine.

#include "i18n/message_facility.h"
#include "media_player/media_player_audio_backend.h"
#include "pages/meeting_detail/meeting_detail_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "services/meeting/meeting_detail_audio.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "tests/support/event_loop_gap_meter.h"
#include "tests/support/extra_trust_scope.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/object_store_state.h"

#include <QAudioDevice>
#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace vexo;

constexpr qint64 kRecordingMs = 6LL * 3600 * 1000;
constexpr int kSentences = 6000;

// A six-hour m4a of a tone, its index after its samples: one minute encoded by the ffmpeg program,
// then copied end to end without encoding again. Empty when the program is missing or fails.
QByteArray sixHourRecording(const QTemporaryDir &dir)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString minute = dir.filePath(QStringLiteral("minute.m4a"));
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    const QString whole = dir.filePath(QStringLiteral("whole.m4a"));
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.start(ffmpeg, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                  + arguments);
        return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    if (!run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("sine=frequency=440:sample_rate=16000:duration=60"), QStringLiteral("-c:a"), QStringLiteral("aac"),
              QStringLiteral("-b:a"), QStringLiteral("24k"), minute}))
        return {};
    QFile listing(list);
    if (!listing.open(QIODevice::WriteOnly))
        return {};
    for (qint64 i = 0; i < kRecordingMs / 60000; ++i)
        listing.write("file 'minute.m4a'\n");
    listing.close();
    if (!run({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), list,
              QStringLiteral("-c"), QStringLiteral("copy"), whole}))
        return {};
    QFile file(whole);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stand-in's store over https on a thread of its own, holding the recording.
class StoreOnItsOwnThread
{
public:
    StoreOnItsOwnThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onStore([this] {
            m_server = std::make_unique<gateway::GatewayServer>();
            m_listening = m_server->listenLocal(0) && m_server->listenLocalTls(0);
        });
    }
    ~StoreOnItsOwnThread()
    {
        onStore([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    [[nodiscard]] bool listening() const { return m_listening; }
    [[nodiscard]] QByteArray certificatePem()
    {
        QByteArray pem;
        onStore([&] { pem = m_server->certificatePem(); });
        return pem;
    }

    // Its signed https address.
    QUrl store(const QString &key, const QByteArray &bytes)
    {
        QUrl url;
        onStore([&] {
            auto &store = m_server->areaState<gateway::ObjectStoreState>();
            store.objects.insert(key, gateway::ObjectStoreState::Object(bytes, "audio/x-m4a", gateway::ossEtagOf(bytes)));
            url = gateway::ObjectStoreState::signedGetUrl(m_server->tlsBaseUrl(), key, QDateTime::currentSecsSinceEpoch() + 3600);
        });
        return url;
    }

private:
    void onStore(const std::function<void()> &work) { QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection); }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<gateway::GatewayServer> m_server;
    bool m_listening = false;
};

// A finished six-hour meeting with its recording, as the gateway answers its detail.
QCborMap recordedMeeting()
{
    QCborArray segments;
    for (int i = 0; i < kSentences; ++i) {
        QCborMap segment;
        segment.insert(QStringLiteral("segmentId"), QStringLiteral("s%1").arg(i));
        segment.insert(QStringLiteral("text"), QStringLiteral("第 %1 句：我们先看一下这个季度的数字。Then the plan.").arg(i));
        segment.insert(QStringLiteral("speakerName"), i % 3 == 0 ? QStringLiteral("王芳") : QStringLiteral("Daniel Brooks"));
        segment.insert(QStringLiteral("startTime"), qint64(i) * (kRecordingMs / kSentences));
        segment.insert(QStringLiteral("endTime"), qint64(i + 1) * (kRecordingMs / kSentences) - 100);
        segments.append(segment);
    }
    QCborMap detail;
    detail.insert(QStringLiteral("meetingId"), QStringLiteral("m1"));
    detail.insert(QStringLiteral("title"), QStringLiteral("全天评审"));
    detail.insert(QStringLiteral("summaryStatus"), 1);
    detail.insert(QStringLiteral("status"), QStringLiteral("Completed"));
    detail.insert(QStringLiteral("totalDuration"), kRecordingMs);
    detail.insert(QStringLiteral("ossUrl"), QStringLiteral("aliyun://vexo-standin/meeting/m1/recording.m4a"));
    detail.insert(QStringLiteral("segments"), segments);
    return detail;
}

// The detail page in a shown window at the largest size a screen gives it, its audio on the app's
// player, the recording's address resolved to the store's signed link.
struct PlaybackWindow
{
    MessageFacility texts;
    QTemporaryDir dir;
    QWidget window;
    MeetingDetailPage *page = nullptr;

    explicit PlaybackWindow(const QUrl &recording)
    {
        window.resize(1920, 1080);
        new QVBoxLayout(&window);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.show();
        auto loader = std::make_shared<MeetingDetailSnapshotLoader>();
        loader->load = [](QString) -> QCoro::Task<MeetingDetailSnapshot> {
            co_return MeetingDetailSnapshot{json::WireDocument::fromCbor(recordedMeeting()), std::nullopt, false};
        };
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = QStringLiteral("m1");
        sources.loader = loader;
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(dir.path());
        sources.userId = [] { return QStringLiteral("u-1"); };
        sources.isOffline = [] { return false; };
        MeetingDetailPageState::Sources state{QStringLiteral("m1"), std::make_shared<MeetingDetailNotifier>(std::move(sources)),
                                              nullptr, &texts, nullptr};
        MeetingDetailPage::Parts parts;
        parts.state = std::make_unique<MeetingDetailPageState>(std::move(state));
        parts.audio = std::make_unique<MeetingDetailAudio>(
            std::make_unique<MeetingAudioPlayerController>(std::make_unique<MediaPlayerAudioBackend>()),
            [recording](QString) -> QCoro::Task<AudioUrlResult> { co_return AudioUrlResult{recording.toString(QUrl::FullyEncoded), std::nullopt}; });
        page = new MeetingDetailPage(std::move(parts), {}, &window);
        window.layout()->addWidget(page);
        page->show();
        page->state().start();
        settle([this] { return !page->state().loading() && page->transcriptView(); });
    }
    ~PlaybackWindow()
    {
        delete page;
        QCoreApplication::processEvents();
    }

    [[nodiscard]] const MeetingAudioState &player() const { return page->audio()->playerState(); }

    static void settle(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    }
};

// The longest gap from step until done holds (or 30 s pass), and in what the end queued.
qint64 longestGapUntil(test::EventLoopGapMeter &meter, const std::function<void()> &step, const std::function<bool()> &done)
{
    qint64 longest = meter.measure(step, 0);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000)
        longest = std::max(longest, meter.measure([] {}, 20));
    return std::max(longest, meter.measure([] {}, 300));
}

} // namespace

// Open (the first play, which resolves, opens and starts the recording), a seek while playing, the
// end (played from 1.5 s before it) and playing it again from the start: each step's longest
// UI-thread gap, the largest over the rounds, against the 50 ms a step may take.
static void BM_StreamedRecordingPlaybackGaps(benchmark::State &state)
{
    if (QMediaDevices::audioOutputs().isEmpty()) {
        state.SkipWithError("no audio output (scripts/bench.sh gives a private sound server)");
        return;
    }
    QTemporaryDir dir;
    const QByteArray recording = sixHourRecording(dir);
    if (recording.isEmpty()) {
        state.SkipWithError("no m4a from the ffmpeg program (scripts/install-deps.sh installs it)");
        return;
    }
    StoreOnItsOwnThread store;
    // Named for the app to trust, as a local run names the stand-in's certificate.
    const test::ExtraTrustScope trust(store.certificatePem());
    if (!store.listening() || !trust.ok()) {
        state.SkipWithError("the store cannot listen");
        return;
    }
    const QUrl url = store.store(QStringLiteral("meeting/m1/recording.m4a"), recording);

    qint64 open = 0;
    qint64 seek = 0;
    qint64 end = 0;
    qint64 replay = 0;
    bool failed = false;
    for (auto _ : state) {
        PlaybackWindow window(url);
        MeetingDetailAudio &audio = *window.page->audio();
        test::EventLoopGapMeter meter;
        const auto phase = [&] { return window.player().phase; };
        open = std::max(open, longestGapUntil(meter, [&] { audio.toggle(); }, [&] {
            return phase() == MeetingAudioPhase::playing && window.player().positionMs > 0;
        }));
        failed = failed || phase() != MeetingAudioPhase::playing;
        const qint64 middle = kRecordingMs / 2;
        seek = std::max(seek, longestGapUntil(meter, [&] { audio.seek(middle); }, [&] {
            return window.player().positionMs > middle;
        }));
        end = std::max(end, longestGapUntil(meter, [&] { audio.seek(kRecordingMs - 1500); }, [&] {
            return phase() == MeetingAudioPhase::completed;
        }));
        failed = failed || phase() != MeetingAudioPhase::completed;
        replay = std::max(replay, longestGapUntil(meter, [&] { audio.toggle(); }, [&] {
            return phase() == MeetingAudioPhase::playing && window.player().positionMs > 0;
        }));
        failed = failed || window.player().positionMs > 5000;
    }
    if (failed) {
        state.SkipWithError("the recording did not open, end or play again");
        return;
    }
    state.counters["open_gap_ms"] = double(open);
    state.counters["seek_gap_ms"] = double(seek);
    state.counters["end_gap_ms"] = double(end);
    state.counters["replay_gap_ms"] = double(replay);
    state.counters["longest_gap_ms"] = double(std::max({open, seek, end, replay}));
}
BENCHMARK(BM_StreamedRecordingPlaybackGaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
