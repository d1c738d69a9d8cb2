// scripts/soak-record.sh: a real-time recording on the private sound server against the stand-in
// gateway, printing this process's CPU use and resident memory each minute. The gateway runs as
// its own process and the tone is played into the null sink from outside, so what this process
// measures is the recording chain alone: capture, echo canceller, mixer, websocket client and the
// offline store, on the computer's clock as in the app.

#include "tests/audio/recording/recording_chain.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/net/recording/record_session_harness.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <unistd.h>

#include <cstdio>

namespace vexo {
namespace {

using test::waitUntil;

// What the process has used so far: CPU seconds (user and system) and resident memory in kB.
struct SoakProcessUse
{
    double cpuSeconds = 0;
    qint64 rssKb = 0;

    static SoakProcessUse now()
    {
        SoakProcessUse use;
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // Fields after the command name, which is in parentheses and may hold spaces.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                use.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
        }
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &row : status.readAll().split('\n'))
                if (row.startsWith("VmRSS:"))
                    use.rssKb = row.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return use;
    }
};

// The record session of one window on the real capture chain, streaming to the gateway the soak
// script started and signed in to.
class RecordingSoak : public ::testing::Test
{
protected:
    void SetUp() override
    {
        minutes = qEnvironmentVariableIntValue("VEXO_SOAK_MINUTES");
        gatewayUrl = QUrl(qEnvironmentVariable("VEXO_SOAK_GATEWAY_URL"));
        if (minutes <= 0 || !gatewayUrl.isValid() || gatewayUrl.isEmpty())
            GTEST_SKIP() << "scripts/soak-record.sh runs the soak (VEXO_SOAK_MINUTES, VEXO_SOAK_GATEWAY_URL)";
        env.userId = qEnvironmentVariable("VEXO_SOAK_USER_ID");
        env.userToken = qEnvironmentVariable("VEXO_SOAK_USER_TOKEN");
        ASSERT_FALSE(env.userId.isEmpty() || env.userToken.isEmpty()) << "the soak script signs in first";
        client = std::make_unique<MeetingWsClient>(
            MeetingWsClientDeps{&env, clock.get(), [this] { return gatewayUrl; },
                                [this] { return MeetingWsUser{true, env.userId}; }},
            std::nullopt, std::nullopt);
        chain = std::make_unique<test::RecordingCaptureChain>(clock);
        capture = std::make_unique<test::TappedCapture>(chain->recorder);
        capture->keepProduced = false;
        store = std::make_unique<OfflineAudioBackfillStore>(support.path(), clock.get());

        MeetingRecordSessionDeps deps =
            test::readyChainSessionDeps(clock.get(), client.get(), capture.get(), store.get(), &prompts);
        deps.flushMeeting = [](QString) -> QCoro::Task<bool> { co_return true; };
        deps.leave = [](MeetingRecordLeave) -> QCoro::Task<> { co_return; };
        session = std::make_unique<MeetingRecordSession>(std::move(deps));
    }
    void TearDown() override
    {
        session.reset();
        capture.reset();
        chain.reset();
        store.reset();
        client.reset();
    }

    // The gateway's account of the meeting's audio, from its control endpoint.
    QJsonObject audioReport(const QString &meetingId)
    {
        QUrl url = gatewayUrl.resolved(QUrl(QStringLiteral("/__control/meeting/audio")));
        url.setQuery(QUrlQuery{{QStringLiteral("meetingId"), meetingId}});
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    int minutes = 0;
    QUrl gatewayUrl;
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    test::TestConnectEnvironment env;
    std::unique_ptr<MeetingWsClient> client;
    std::unique_ptr<test::RecordingCaptureChain> chain;
    std::unique_ptr<test::TappedCapture> capture;
    QTemporaryDir support;
    std::unique_ptr<OfflineAudioBackfillStore> store;
    test::ScriptedPrompts prompts;
    std::unique_ptr<MeetingRecordSession> session;
};

TEST_F(RecordingSoak, RecordsInRealTimeAndReportsEachMinute)
{
    (void)session->runEntryGateAndStart();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording && !session->gateRunning(); },
                          40'000));
    ASSERT_TRUE(session->meetingId());
    const QString meetingId = *session->meetingId();
    EXPECT_TRUE(chain->recorder->usingDesktopDual());

    // Nothing of the test runs while the minutes pass: only the event loop and the chain.
    SoakProcessUse last = SoakProcessUse::now();
    QList<qint64> rssKb;
    for (int minute = 1; minute <= minutes; ++minute) {
        QEventLoop loop;
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        loop.exec();
        const SoakProcessUse use = SoakProcessUse::now();
        rssKb.append(use.rssKb);
        std::printf("[SOAK] minute %d cpu=%.2f%% rss=%.1fMB frames=%d sent=%d\n", minute,
                    100.0 * (use.cpuSeconds - last.cpuSeconds) / 60.0, use.rssKb / 1024.0, capture->frames,
                    session->sentFrameCount());
        std::fflush(stdout);
        last = use;
    }
    if (rssKb.size() > 1)
        std::printf("[SOAK] memory growth after the first minute: %.1fMB\n", (rssKb.last() - rssKb.first()) / 1024.0);

    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] { return session->blockingKind() == MeetingRecordBlockingKind::handoff; }));
    const QJsonObject report = audioReport(meetingId);
    EXPECT_TRUE(report.value(QStringLiteral("holes")).toArray().isEmpty());
    const qint64 endMs = report.value(QStringLiteral("endMs")).toInteger();
    EXPECT_EQ(endMs, qint64(capture->frames) * kMeetingFrameMs);
    std::printf("[SOAK] recorded %d frames (%.1f min of audio), the server holds %lld ms\n", capture->frames,
                capture->frames * kMeetingFrameMs / 60'000.0, static_cast<long long>(endMs));
}

} // namespace
} // namespace vexo
