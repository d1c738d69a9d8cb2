#include "services/chat/asr_ws_client.h"
#include "tests/net/chat/speech_fixture.h"
#include "tests/net/meeting/coro_capture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::CoroCapture;
using test::waitUntil;

// Keeps results and errors in the order they arrive, so tests can check the sequence as well as
// the content.
class RecordingAsrListener : public AsrWsListener
{
public:
    QList<AsrResultData> results;
    QStringList errors;
    int vadTimeouts = 0;
    void onAsrResult(const AsrResultData &result) override { results.append(result); }
    void onVadTimeout() override { ++vadTimeouts; }
    void onError(const QString &message) override { errors.append(message); }
};

using test::speechFrame;

// Counts as an audio frame but adds no recognised text.
QString silentFrame()
{
    return speechFrame(false);
}

// One recognition client on simulated time against the in-process stand-in.
class AsrWsClientTest : public test::SpeechFixture
{
protected:
    void SetUp() override
    {
        SpeechFixture::SetUp();
        // The client gets pointers to the environment and clock and asks for address and user id
        // through callbacks, so a test can still change them before connecting.
        client = std::make_unique<AsrWsClient>(AsrWsClientDeps{&env, &clock, [this] { return baseUrl(); },
                                                               [this] { return userId; }});
        client->setListener(&listener);
    }
    void TearDown() override
    {
        client.reset();
        SpeechFixture::TearDown();
    }

    // Counts from the start of the test, so the numbers expected later are totals and not
    // differences.
    int received(const char *event) { return int(hub().requestLog().count(QLatin1String(event))); }
    bool connected()
    {
        // False stands for a failed connect as well as for a wait that ran out.
        CoroCapture<bool> connecting(client->connect());
        return waitUntil([&] { return connecting.done(); }) && connecting.value();
    }
    // Sends the frames and waits until the stand-in has them all.
    void speak(const QStringList &frames)
    {
        // Taken before sending, so the helper can be used more than once in a test.
        const int before = hub().audioFrameCount();
        for (const QString &frame : frames)
            client->sendAudio(frame);
        ASSERT_TRUE(waitUntil([&] { return hub().audioFrameCount() == before + frames.size(); }));
    }

    // Declared before the client, which holds a plain pointer to it, so it is destroyed later.
    RecordingAsrListener listener;
    std::optional<QString> userId = QStringLiteral("u-42");
    std::unique_ptr<AsrWsClient> client;
};

TEST_F(AsrWsClientTest, ConfiguresWithTheDeviceHeaderThenStreamsAudio)
{
    ASSERT_TRUE(connected());
    EXPECT_EQ(client->state(), AsrWsState::configured);
    EXPECT_EQ(hub().acceptedHeaders().value(0).value("x-device-id"), QByteArray("desktop-u-42"));
    ASSERT_EQ(hub().rawLog().size(), 1);
    // Compared as raw text, so the order of the keys counts too, not only their values.
    EXPECT_EQ(hub().rawLog().first(),
              QStringLiteral("{\"event\":\"REQ_ASR_CONFIG\",\"payload\":{\"pdata\":{\"platform\":0,\"language\":\"chinese\","
                             "\"type\":\"pcm\",\"vadTimeoutEnabled\":true}}}"));

    speak({speechFrame(), speechFrame(), silentFrame(), silentFrame()});
    // Entry 0 of the raw log is the configuration, so the first audio frame is entry 1.
    const QJsonObject audio = QJsonDocument::fromJson(hub().rawLog().at(1).toUtf8()).object();
    EXPECT_EQ(audio.value("event").toString(), QStringLiteral("REQ_ASR_AUDIO_DATA"));
    const QJsonObject pdata = audio.value("payload").toObject().value("pdata").toObject();
    EXPECT_EQ(pdata.value("audioData").toString(), speechFrame());
    EXPECT_EQ(pdata.value("isEnd"), QJsonValue(false));
    // Four frames give three results here, and the last one carries the recognised text as fixed
    // text too.
    ASSERT_TRUE(waitUntil([&] { return listener.results.size() == 3; }));
    EXPECT_EQ(listener.results.last().text, QStringLiteral("今天"));
    EXPECT_EQ(listener.results.last().fixedText, QStringLiteral("今天"));
    EXPECT_TRUE(listener.errors.isEmpty());
}

TEST_F(AsrWsClientTest, AudioBeforeTheAcknowledgementIsDroppedAndALateOneStillCounts)
{
    // With the acknowledgement held back, the client stays in connected and does not reach
    // configured.
    hub().setHoldAcks(true);
    CoroCapture<bool> connecting(client->connect());
    ASSERT_TRUE(waitUntil([&] { return received("REQ_ASR_CONFIG") == 1; }));
    EXPECT_EQ(client->state(), AsrWsState::connected);
    // This frame is dropped and not queued: the count is still 0 after the acknowledgement has
    // arrived.
    client->sendAudio(speechFrame());
    // Half a second short of the ten-second limit, so the acknowledgement released below is late
    // but still valid.
    advance(9'500);
    EXPECT_FALSE(connecting.done());
    CoroCapture<bool> second(client->connect());
    ASSERT_TRUE(waitUntil([&] { return second.done(); }));
    EXPECT_FALSE(second.value()); // one connection at a time
    hub().releaseHeldAcks();
    ASSERT_TRUE(waitUntil([&] { return connecting.done(); }));
    EXPECT_TRUE(connecting.value());
    EXPECT_EQ(received("REQ_ASR_AUDIO_DATA"), 0);
    speak({speechFrame()});
    EXPECT_TRUE(listener.errors.isEmpty());
}

TEST_F(AsrWsClientTest, NoAcknowledgementWithinTenSecondsFailsAndCloses)
{
    hub().setHoldAcks(true);
    CoroCapture<bool> connecting(client->connect());
    ASSERT_TRUE(waitUntil([&] { return received("REQ_ASR_CONFIG") == 1; }));
    advance(10'000);
    ASSERT_TRUE(waitUntil([&] { return connecting.done(); }));
    EXPECT_FALSE(connecting.value());
    EXPECT_EQ(listener.errors, QStringList{QStringLiteral("ASR config ack failed or timed out")});
    EXPECT_EQ(client->state(), AsrWsState::closed);
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));
}

TEST_F(AsrWsClientTest, AnAcknowledgementThatIsNotSuccessFailsTheConnect)
{
    // A refused acknowledgement gives the same text as a missing one, without the clock being
    // moved.
    hub().setAckStatus(QStringLiteral("fail"));
    EXPECT_FALSE(connected());
    EXPECT_EQ(listener.errors, QStringList{QStringLiteral("ASR config ack failed or timed out")});
    EXPECT_EQ(client->state(), AsrWsState::closed);
    EXPECT_FALSE(client->isConfigured());
}

TEST_F(AsrWsClientTest, AServerErrorDuringConnectReportsBothTexts)
{
    hub().setConfigError(QStringLiteral("quota exceeded"));
    EXPECT_FALSE(connected());
    // The order matters: the server's own text is reported first, then the failure of the connect
    // that it caused.
    EXPECT_EQ(listener.errors,
              (QStringList{QStringLiteral("quota exceeded"), QStringLiteral("ASR config ack failed or timed out")}));
    EXPECT_EQ(client->state(), AsrWsState::closed);
}

TEST_F(AsrWsClientTest, ARefusedHandshakeIsAConnectFailure)
{
    env.userToken = QStringLiteral("not-issued");
    EXPECT_FALSE(connected());
    ASSERT_EQ(listener.errors.size(), 1);
    // Only the beginning is compared, since the rest describes the particular connection failure.
    EXPECT_TRUE(listener.errors.first().startsWith(QStringLiteral("Connect failed: "))) << listener.errors.first().toStdString();
    EXPECT_EQ(client->state(), AsrWsState::error);
    EXPECT_EQ(hub().openConnectionCount(), 0);
}

TEST_F(AsrWsClientTest, HeartbeatEveryTenSeconds)
{
    ASSERT_TRUE(connected());
    // No beat at 9,500 ms, one at 10,000 and, after 20,000 more, three in all.
    advance(9'500);
    EXPECT_EQ(received("REQ_HEARTBEAT"), 0);
    advance(500);
    ASSERT_TRUE(waitUntil([&] { return received("REQ_HEARTBEAT") == 1; }));
    advance(20'000);
    EXPECT_EQ(received("REQ_HEARTBEAT"), 3);
    const QJsonObject beat = QJsonDocument::fromJson(hub().rawLog().last().toUtf8()).object();
    // The third beat falls exactly on the 30,000 ms the clock has reached, so its timestamp equals
    // the current time.
    EXPECT_EQ(beat.value("payload").toObject().value("pdata").toObject().value("timestamp").toInteger(), clock.nowMs());
}

TEST_F(AsrWsClientTest, FinalTextSendsOneEndMarkerForOverlappingWaits)
{
    ASSERT_TRUE(connected());
    const QStringList frames{speechFrame(), speechFrame(), speechFrame(), silentFrame()};
    speak(frames);
    // Holding the final text keeps the first wait open, so that the second one overlaps it.
    hub().setHoldFinal(true);
    CoroCapture<AsrFinalTextResult> first(client->finishAndAwaitFinalText());
    CoroCapture<AsrFinalTextResult> second(client->finishAndAwaitFinalText());
    // Four audio frames and one end marker make five. Settling afterwards gives a second marker
    // time to show up if one had been sent.
    ASSERT_TRUE(waitUntil([&] { return received("REQ_ASR_AUDIO_DATA") == 5; }));
    settle();
    EXPECT_EQ(received("REQ_ASR_AUDIO_DATA"), 5);
    const QJsonObject end = QJsonDocument::fromJson(hub().rawLog().last().toUtf8()).object();
    // The end marker is an audio message without audio and with isEnd set.
    EXPECT_EQ(end.value("payload").toObject().value("pdata").toObject(),
              (QJsonObject{{"audioData", ""}, {"isEnd", true}}));
    hub().releaseHeldFinals();
    ASSERT_TRUE(waitUntil([&] { return first.done() && second.done(); }));
    // Each of the three speech frames added one character; the silent one added none. Both waits
    // receive this same text.
    EXPECT_EQ(first.value().text, QStringLiteral("今天下"));
    EXPECT_FALSE(first.value().timedOut);
    EXPECT_EQ(second.value().text, first.value().text);
}

TEST_F(AsrWsClientTest, AnEmptyFinalGivesTheLastNonEmptyText)
{
    ASSERT_TRUE(connected());
    speak({speechFrame(), speechFrame()});
    ASSERT_TRUE(waitUntil([&] { return listener.results.size() == 2; }));
    hub().setHoldFinal(true);
    CoroCapture<AsrFinalTextResult> final(client->finishAndAwaitFinalText());
    ASSERT_TRUE(waitUntil([&] { return received("REQ_ASR_AUDIO_DATA") == 3; }));
    // Besides the empty text, this message has a null tmpText and gives isEnd as the number 1
    // instead of true; it must still count as final.
    hub().sendRaw(QStringLiteral("{\"event\":\"RESP_ASR_RESULT\",\"payload\":{\"pdata\":{\"fixedText\":\"\",\"tmpText\":null,"
                                 "\"text\":\"\",\"isEnd\":1}}}"));
    ASSERT_TRUE(waitUntil([&] { return final.done(); }));
    EXPECT_EQ(final.value().text, QStringLiteral("今天"));
    EXPECT_FALSE(final.value().timedOut);
}

TEST_F(AsrWsClientTest, SilenceOnlyGivesAnEmptyFinal)
{
    ASSERT_TRUE(connected());
    speak({silentFrame(), silentFrame(), silentFrame()});
    CoroCapture<AsrFinalTextResult> final(client->finishAndAwaitFinalText());
    ASSERT_TRUE(waitUntil([&] { return final.done(); }));
    EXPECT_EQ(final.value().text, QString());
    // The flag separates an empty text that really was the answer from one left over after a
    // timeout.
    EXPECT_FALSE(final.value().timedOut);
}

TEST_F(AsrWsClientTest, ALateFinalTimesOutWithTheLastPartialText)
{
    ASSERT_TRUE(connected());
    speak({speechFrame()});
    // The partial text must have arrived before the wait starts, because it is what the timeout
    // falls back on.
    ASSERT_TRUE(waitUntil([&] { return listener.results.size() == 1; }));
    hub().setHoldFinal(true);
    CoroCapture<AsrFinalTextResult> final(client->finishAndAwaitFinalText());
    // The limit is 30,000 ms: still waiting at 29,500, finished with the last partial text 500
    // later.
    advance(29'500);
    EXPECT_FALSE(final.done());
    advance(500);
    ASSERT_TRUE(waitUntil([&] { return final.done(); }));
    EXPECT_EQ(final.value().text, QStringLiteral("今"));
    EXPECT_TRUE(final.value().timedOut);
}

TEST_F(AsrWsClientTest, FinalOnAnUnconfiguredClientAnswersAtOnceAndSendsNothing)
{
    CoroCapture<AsrFinalTextResult> final(client->finishAndAwaitFinalText());
    // The clock is not moved and the wait is short, so an answer here cannot come from the
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return final.done(); }, 200));
    EXPECT_EQ(final.value().text, QString());
    EXPECT_FALSE(final.value().timedOut);
    // Asking for the final text does not open a connection by itself.
    EXPECT_EQ(hub().handshakeCount(), 0);
}

TEST_F(AsrWsClientTest, SilenceTimeoutReachesTheListenerAndDisconnectEndsEverything)
{
    ASSERT_TRUE(connected());
    hub().sendVadTimeout();
    ASSERT_TRUE(waitUntil([&] { return listener.vadTimeouts == 1; }));
    hub().setHoldFinal(true);
    CoroCapture<AsrFinalTextResult> waiting(client->finishAndAwaitFinalText());
    (void)client->disconnect();
    // Checked without waiting: the state changes within the call to disconnect, before the socket
    // has closed.
    EXPECT_EQ(client->state(), AsrWsState::closed);
    ASSERT_TRUE(waitUntil([&] { return waiting.done(); }));
    // Disconnecting ends a pending wait at once and does not report it as timed out.
    EXPECT_FALSE(waiting.value().timedOut);
    ASSERT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));
    // Sent after the connection is gone, so the listener's count must stay at 1.
    hub().sendVadTimeout();
    settle();
    EXPECT_EQ(listener.vadTimeouts, 1);
    // Audio after a disconnect is ignored without an error being reported.
    client->sendAudio(speechFrame());
    EXPECT_TRUE(listener.errors.isEmpty());
}

TEST_F(AsrWsClientTest, ADroppedSocketLeavesTheClientDisconnected)
{
    ASSERT_TRUE(connected());
    hub().dropAll();
    // A dropped socket may show as error for a moment; the second wait requires that the client
    // comes to rest in disconnected.
    ASSERT_TRUE(waitUntil([&] { return client->state() == AsrWsState::disconnected || client->state() == AsrWsState::error; }));
    ASSERT_TRUE(waitUntil([&] { return client->state() == AsrWsState::disconnected; }));
}

} // namespace
} // namespace vexo
