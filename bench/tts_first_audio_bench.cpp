/*
 * Times synthesized speech from the gateway's socket to the sound device. Each round has the chat
 * reading service speak one sentence against an in-process gateway, the sink stamps the first
 * sample's arrival, and the hub's own send stamp is subtracted from it. Gateway, service and
 * player are all created on the benchmark's thread, so their Qt events are handled while spinUntil
 * runs the event loop.
 */
#include "common/clock.h"
#include "services/speech/chat_tts_service.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/pcm_sink.h"
#include "services/speech/pcm_stream_player.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/speech_synthesis_hub.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace vexo;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A sound device that notes when the first sample reaches it and hears every voice out at once.
class FirstSampleSink : public PcmSink
{
public:
    bool open(int, int, QString *) override { return true; }
    bool append(const QByteArray &pcm, QString *) override
    {
        // Zero doubles as "nothing heard yet": later chunks leave the stamp alone, and an empty
        // chunk does not count as sound.
        if (firstSampleNs == 0 && !pcm.isEmpty())
            firstSampleNs = steadyNs();
        return true;
    }
    bool markEnd(QString *) override
    {
        // Runs inside markEnd itself, so no playback time is simulated; the callback may still be
        // unset.
        if (m_ended)
            m_ended();
        return true;
    }
    bool play(QString *) override { return true; }
    void close() override {}
    void setPlaybackEnded(std::function<void()> ended) override { m_ended = std::move(ended); }

    qint64 firstSampleNs = 0;

private:
    std::function<void()> m_ended;
};

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    // processEvents does not wait for events, so this loop polls busily. The condition is checked
    // again after the loop, so success on the last pass counts even if the deadline has expired.
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

} // namespace

// From the synthesis socket's first PCM frame to the first sample reaching the sound device: the
// client's coalescing, the bridge and the player's drain, on the real timers. Target: under 150 ms.
static void BM_TtsFirstAudio(benchmark::State &state)
{
    gateway::GatewayServer server;
    if (!server.listenLocal(0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    test::TestConnectEnvironment env;
    env.userToken = server.areaState<gateway::AccountState>().issueToken(env.userId, 5);
    SystemClock clock;
    auto owned = std::make_unique<FirstSampleSink>();
    // The player takes ownership of the sink below; this pointer is good only while the player
    // lives.
    FirstSampleSink *sink = owned.get();
    PcmStreamPlayer player(std::move(owned), clock);
    CommonTtsWsClientDeps deps { &env, &clock, [&server] { return server.baseUrl(); }, [&env]() -> std::optional<QString> { return env.userId; } };
    ChatTtsService service(std::make_unique<CommonTtsWsClient>(std::move(deps)), player, clock, {});
    auto *hub = server.findChild<gateway::SpeechSynthesisHub *>();
    int round = 0;
    for (auto _ : state) {
        // Must be cleared before playText, or the wait would end at once on the previous round's
        // stamp.
        sink->firstSampleNs = 0;
        const QString id = QStringLiteral("m-%1").arg(++round);
        QCoro::Task<> reading = service.playText(id, QStringLiteral("The quarterly figures are in."));
        if (!spinUntil([&] { return sink->firstSampleNs != 0; })) {
            state.SkipWithError("no audio reached the sink");
            return;
        }
        // Google Benchmark expects seconds: a gap of 42,000,000 ns is passed as 0.042 and reported
        // as 42 ms.
        state.SetIterationTime(double(sink->firstSampleNs - hub->firstAudioSentNs()) / 1e9);
        QCoro::Task<> stopping = service.stop();
        spinUntil([&] { return !service.readingMessageId().has_value(); });
    }
}
// With manual time only the value given to SetIterationTime counts, so stopping the reading is not
// measured.
BENCHMARK(BM_TtsFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
