/*
 * Tests reading chat replies aloud, from the socket client up to the service that drives it.
 * CommonTtsWsClient opens the socket, sends the text and hands audio blocks and flags to its
 * listener; ChatTtsService cleans the reply, picks a voice, feeds the audio to a PcmStreamPlayer
 * and reports its phase. The socket runs in real time against the test gateway, while coalescing
 * and playback follow a manual clock, so tests alternate between advancing the clock and letting
 * events settle. Control routes make the gateway stay silent, fail, hold back its finish flag or
 * close.
 */
#include "mock/manual_clock.h"
#include "services/speech/chat_tts_service.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/pcm_stream_player.h"
#include "tests/net/speech/speech_synthesis_fixture.h"
#include "tests/net/speech/tts_recording_output.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/speech_synthesis_hub.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::CoroCapture;
using test::SpeechSynthesisFixture;
using test::TtsRecordingOutput;
using test::waitUntil;

TEST(CommonTtsWsUrl, SchemeHostPortAndTheDeviceFollowTheGatewayAndSession)
{
    struct Case
    {
        const char *base;
        // No value and an empty string are separate cases, and both must lead to the same URL:
        // device desktop-unknown and no userId parameter at all.
        std::optional<QString> userId;
        const char *expected;
    };
    // https becomes wss and http becomes ws. A port is kept only when the base names one, so an
    // explicit 443 stays although it is the default.
    const QList<Case> cases {
        { "https://gw.example.com", QStringLiteral("u1"), "wss://gw.example.com/quarnasst-voice/common/tts?deviceId=desktop-u1&userId=u1" },
        { "http://127.0.0.1:8080", QStringLiteral("u1"), "ws://127.0.0.1:8080/quarnasst-voice/common/tts?deviceId=desktop-u1&userId=u1" },
        { "https://gw.example.com:443", QStringLiteral("u1"), "wss://gw.example.com:443/quarnasst-voice/common/tts?deviceId=desktop-u1&userId=u1" },
        { "https://gw.example.com", std::nullopt, "wss://gw.example.com/quarnasst-voice/common/tts?deviceId=desktop-unknown" },
        { "https://gw.example.com", QString(), "wss://gw.example.com/quarnasst-voice/common/tts?deviceId=desktop-unknown" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommonTtsWsClient::buildUrl(QUrl(QString::fromLatin1(c.base)), c.userId).toString(), QString::fromLatin1(c.expected)) << c.base;
}

TEST(CommonTtsWsFrames, TheRequestNamesAVoiceOnlyWhenThereIsOne)
{
    // The frames are compared as text, so the order of the keys is fixed as well. An empty voice
    // leaves the voiceId key out instead of sending an empty string.
    EXPECT_EQ(CommonTtsWsClient::textRequestFrame(2, QStringLiteral("你好"), QStringLiteral("v-1")),
        QStringLiteral(R"({"event":"REQ_TTS_TEXT","payload":{"pdata":{"text":"你好","isEnd":1,"voiceId":"v-1","platform":2}}})"));
    EXPECT_EQ(CommonTtsWsClient::textRequestFrame(0, QStringLiteral("hi"), QString()),
        QStringLiteral(R"({"event":"REQ_TTS_TEXT","payload":{"pdata":{"text":"hi","isEnd":1,"platform":0}}})"));
}

TEST(ChatTtsText, SourceIconTagsAreNotRead)
{
    // The tag matches in any case and across a line break. Its name must end there, so
    // source-iconic stays. Only the outer spaces are trimmed: "A", the tag and " B " give "A B",
    // and a reply of nothing but tags and spaces gives an empty text.
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("答案<source-icon id=\"1\"/>在这里"), QStringLiteral("答案在这里") },
        { QStringLiteral("A<SOURCE-ICON data-x='y'\n/> B "), QStringLiteral("A B") },
        { QStringLiteral("  <source-icon/> <source-icon a=1 />  "), QString() },
        { QStringLiteral("<source-iconic/>"), QStringLiteral("<source-iconic/>") },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ChatTtsService::speakableText(in), out) << in.toStdString();
}

// Keeps all callbacks in one list, so their order across audio, flags and errors can be checked,
// not just their contents.
class RecordingTtsListener : public CommonTtsWsListener
{
public:
    struct Event
    {
        QString kind; // "pcm", "flag", "error"
        QByteArray pcm;
        QString text;
    };
    QList<Event> events;
    void onBinaryPcm(const QByteArray &pcm) override { events.append({ QStringLiteral("pcm"), pcm, {} }); }
    void onTtsFlag(const CommonTtsFlagData &flag) override { events.append({ QStringLiteral("flag"), {}, flag.finishFlag.value_or(QStringLiteral("<none>")) }); }
    void onError(const QString &message) override { events.append({ QStringLiteral("error"), {}, message }); }
    [[nodiscard]] QByteArray audio() const
    {
        QByteArray all;
        for (const Event &e : events)
            if (e.kind == QLatin1String("pcm"))
                all += e.pcm;
        return all;
    }
    [[nodiscard]] QStringList kinds() const
    {
        QStringList out;
        for (const Event &e : events)
            out.append(e.kind == QLatin1String("pcm") ? e.kind : e.kind + QLatin1Char(':') + e.text);
        // Audio comes in a varying number of blocks. Removing repeats keeps the first of each
        // kind, so START, pcm, pcm, FINISH reads as START, pcm, FINISH.
        out.removeDuplicates();
        return out;
    }
};

class CommonTtsWsClientTest : public SpeechSynthesisFixture
{
protected:
    void SetUp() override
    {
        SpeechSynthesisFixture::SetUp();
        client = makeClient();
        client->setListener(&listener);
    }
    void TearDown() override
    {
        // The client goes before the base fixture is torn down, and before the listener it was
        // given, which is a member of this class.
        client.reset();
        SpeechSynthesisFixture::TearDown();
    }
    bool connected()
    {
        CoroCapture<bool> connecting(client->connect());
        // value() is read only once the connect has finished; a timeout counts as not connected.
        return waitUntil([&] { return connecting.done(); }) && connecting.value();
    }
    void disconnected()
    {
        // The client is passed as a parameter and not captured. A coroutine's parameters live in
        // its frame, while captures would die with this temporary lambda at the first suspension.
        CoroCapture<bool> closing([](CommonTtsWsClient &c) -> QCoro::Task<bool> {
            co_await c.disconnect();
            co_return true;
        }(*client));
        waitUntil([&] { return closing.done(); });
    }

    RecordingTtsListener listener;
    std::unique_ptr<CommonTtsWsClient> client;
};

TEST_F(CommonTtsWsClientTest, ASynthesisDeliversAllItsAudioBetweenTheFlags)
{
    ASSERT_TRUE(connected());
    EXPECT_EQ(client->state(), CommonTtsWsState::connected);
    ASSERT_EQ(hub().acceptedTargets().size(), 1);
    const QUrlQuery query(QUrl(QString::fromLatin1(hub().acceptedTargets()[0])));
    // The device id is derived from the user id and is sent twice, in the query and in a header;
    // the two must agree.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("deviceId")), QStringLiteral("desktop-") + env.userId);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("userId")), env.userId);
    EXPECT_EQ(hub().acceptedDeviceHeaders()[0], (QStringLiteral("desktop-") + env.userId).toUtf8());
    EXPECT_TRUE(connected()) << "connecting again while connected opens nothing";
    EXPECT_EQ(hub().handshakeCount(), 1);

    const QString text = QStringLiteral("今天下午三点开会讨论项目进度");
    client->sendTtsText(0, text, QStringLiteral("v-1"));
    ASSERT_TRUE(waitUntil([&] { return listener.kinds().contains(QStringLiteral("flag:FINISH")); }));
    EXPECT_EQ(listener.kinds(), QStringList({ QStringLiteral("flag:START"), QStringLiteral("pcm"), QStringLiteral("flag:FINISH") }));
    // Byte-for-byte equality shows that merging the frames neither lost nor reordered anything.
    EXPECT_EQ(listener.audio(), gateway::SpeechSynthesisHub::pcmForText(text));
    // Odd frames of 3001 bytes arrive as fewer, larger blocks.
    int blocks = 0;
    for (const auto &e : listener.events)
        blocks += e.kind == QLatin1String("pcm") ? 1 : 0;
    EXPECT_LT(blocks, int(listener.audio().size() / gateway::SpeechSynthesisHub::frameBytes));
    EXPECT_EQ(lastRequest().value(QStringLiteral("voiceId")).toString(), QStringLiteral("v-1"));
}

TEST_F(CommonTtsWsClientTest, ASmallTailWaitsAtMostTheCoalescingTime)
{
    control(QStringLiteral("/__control/tts/tone?on=1")); // a known size, even where espeak-ng speaks
    // Holding back FINISH leaves time as the only thing that can release the tail.
    control(QStringLiteral("/__control/tts/hold-finish?on=1"));
    ASSERT_TRUE(connected());
    client->sendTtsText(0, QStringLiteral("好"), {}); // 1920 bytes, below a block
    ASSERT_TRUE(waitUntil([&] { return listener.kinds().contains(QStringLiteral("flag:START")); }));
    // Gives the audio real time to reach the client while the manual clock stands still, so the
    // empty check below means held back, not merely late.
    settle();
    EXPECT_TRUE(listener.audio().isEmpty());
    // One step of exactly the coalescing time must be enough to hand over the whole 1920 bytes.
    clock.advanceBy(CommonTtsWsClient::coalesceMs);
    EXPECT_EQ(listener.audio().size(), gateway::SpeechSynthesisHub::bytesPerCharacter);
}

TEST_F(CommonTtsWsClientTest, AServerErrorKeepsTheSocketAndAServerCloseEndsItQuietly)
{
    control(QStringLiteral("/__control/tts/error?message=voice%20busy"));
    ASSERT_TRUE(connected());
    client->sendTtsText(0, QStringLiteral("你好"), {});
    ASSERT_TRUE(waitUntil([&] { return !listener.events.isEmpty(); }));
    EXPECT_EQ(listener.kinds(), QStringList { QStringLiteral("error:voice busy") });
    // An error message from the server ends the synthesis, not the connection, so the client can
    // be asked again without a new handshake.
    EXPECT_EQ(client->state(), CommonTtsWsState::connected);

    listener.events.clear();
    control(QStringLiteral("/__control/tts/close"));
    // A close by the server leads to disconnected, while the client's own disconnect in the next
    // test leads to closed.
    ASSERT_TRUE(waitUntil([&] { return client->state() == CommonTtsWsState::disconnected; }));
    EXPECT_TRUE(listener.events.isEmpty()) << "a closed socket is no error";
    const int before = requests();
    client->sendTtsText(0, QStringLiteral("你好"), {});
    // Waits a moment before counting, since a request that was wrongly sent would need time to
    // arrive.
    settle();
    EXPECT_EQ(requests(), before) << "nothing is sent without a socket";
    EXPECT_TRUE(listener.events.isEmpty());
}

TEST_F(CommonTtsWsClientTest, ADisconnectOvertakesAConnectInFlight)
{
    // The connect is started but not awaited, so the disconnect below runs while the handshake is
    // still open.
    CoroCapture<bool> connecting(client->connect());
    disconnected();
    ASSERT_TRUE(waitUntil([&] { return connecting.done(); }));
    // The overtaken connect must finish with false. It may neither hang nor report success for a
    // socket that is no longer wanted, and the listener hears nothing of it.
    EXPECT_FALSE(connecting.value());
    settle();
    EXPECT_EQ(client->state(), CommonTtsWsState::closed);
    EXPECT_TRUE(listener.events.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; })) << "the late socket is closed";
}

TEST_F(CommonTtsWsClientTest, ARefusedHandshakeIsAConnectFailure)
{
    // Changed before connecting, so the gateway refuses the handshake itself.
    env.userToken = QStringLiteral("not-issued");
    EXPECT_FALSE(connected());
    EXPECT_EQ(client->state(), CommonTtsWsState::error);
    ASSERT_EQ(listener.events.size(), 1);
    // Only the prefix is compared, as the rest of the message comes from the failure.
    EXPECT_TRUE(listener.events[0].text.startsWith(QStringLiteral("Connect failed: "))) << listener.events[0].text.toStdString();
}

// Global because Qt's message handler is a plain function pointer and cannot carry a capture.
QStringList g_logLines;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logLines << message;
}

TEST_F(CommonTtsWsClientTest, TheLogGetsTheLengthOfWhatIsReadNeverTheText)
{
    ASSERT_TRUE(connected());
    const QString text = QStringLiteral("客户的报价是每台八千元");
    // Cleared after connecting, so only lines from the synthesis are searched.
    g_logLines.clear();
    const auto previous = qInstallMessageHandler(captureLog);
    client->sendTtsText(1, text, QStringLiteral("v-3"));
    const bool finished = waitUntil([&] { return listener.kinds().contains(QStringLiteral("flag:FINISH")); });
    // The old handler is put back before the assertion. A failed ASSERT leaves the test at once,
    // and the capturing handler would otherwise stay installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(finished);
    EXPECT_EQ(lastRequest().value(QStringLiteral("text")).toString(), text) << "the server still gets the text";
    const QString all = g_logLines.join(QLatin1Char('\n'));
    // size() counts UTF-16 units; this text has 11 characters of one unit each, so the line must
    // contain textLength=11.
    EXPECT_TRUE(all.contains(QStringLiteral("textLength=%1").arg(text.size()))) << all.toStdString();
    for (const QString &line : std::as_const(g_logLines))
        EXPECT_FALSE(line.contains(QStringLiteral("八千"))) << line.toStdString();
}

// The reader on the stand-in's synthesis and a sound device that records what it plays.
class ChatTtsServiceTest : public SpeechSynthesisFixture
{
protected:
    void SetUp() override
    {
        SpeechSynthesisFixture::SetUp();
        auto owned = std::make_unique<TtsRecordingOutput>(log);
        // The player takes ownership below. This plain pointer is kept so tests can report that
        // the sound has been heard out, and it is valid only while the player lives.
        output = owned.get();
        player = std::make_unique<PcmStreamPlayer>(std::move(owned), clock);
        // The last argument is the service's way to fetch a voice. It counts its calls, so tests
        // can tell a remembered voice from a new fetch.
        service = std::make_unique<ChatTtsService>(makeClient(), *player, clock, [this]() -> QCoro::Task<std::optional<TtsVoiceSelection>> {
            ++voiceLoads;
            co_return defaultVoice;
        });
        // Records the phase at each change, so a test can check the whole path and not only where
        // it ended.
        QObject::connect(service.get(), &ChatTtsService::changed, [this] { phases.append(service->state().phase); });
    }
    void TearDown() override
    {
        // The service was handed the player by reference, so it must be destroyed first.
        service.reset();
        player.reset();
        SpeechSynthesisFixture::TearDown();
    }
    // Runs the call while simulated time moves, as the real clock would.
    template<typename Call> void run(Call call)
    {
        // The call is moved into the coroutine's frame as a parameter, so it outlives the
        // temporary lambda and whatever the call captured stays alive while it is suspended.
        CoroCapture<bool> task([](Call c) -> QCoro::Task<bool> {
            co_await c();
            co_return true;
        }(std::move(call)));
        // At most 200 steps of 20 ms, which is 4 s of simulated time. A call that hangs fails the
        // check below instead of blocking the run.
        for (int i = 0; i < 200 && !task.done(); ++i) {
            clock.advanceBy(20);
            settle();
        }
        ASSERT_TRUE(task.done());
    }
    void play(const QString &id, const QString &text)
    {
        // Returns when playText has finished, which may be well before the reading ends; the audio
        // needs flow() to move on.
        run([this, id, text] { return service->playText(id, text); });
    }
    // Moves simulated time so the socket's audio reaches the device.
    void flow(int steps = 30)
    {
        // The default of 30 steps moves the clock by 600 ms. Each step settles so that socket
        // events and timers take turns.
        for (int i = 0; i < steps; ++i) {
            clock.advanceBy(20);
            settle();
        }
    }

    TtsRecordingOutput::Log log;
    TtsRecordingOutput *output = nullptr;
    std::unique_ptr<PcmStreamPlayer> player;
    std::unique_ptr<ChatTtsService> service;
    std::optional<TtsVoiceSelection> defaultVoice;
    int voiceLoads = 0;
    QList<ChatTtsPhase> phases;
};

TEST_F(ChatTtsServiceTest, AReplyIsReadToTheEndAndTheReaderReturnsToIdle)
{
    defaultVoice = TtsVoiceSelection { QStringLiteral("v-7"), 3 };
    const QString text = QStringLiteral("会议定在周五<source-icon id=\"2\"/>下午");
    play(QStringLiteral("m1"), text);
    EXPECT_EQ(lastRequest().value(QStringLiteral("text")).toString(), QStringLiteral("会议定在周五下午"));
    EXPECT_EQ(lastRequest().value(QStringLiteral("voiceId")).toString(), QStringLiteral("v-7"));
    EXPECT_EQ(lastRequest().value(QStringLiteral("platform")).toInt(), 3);
    flow();
    // All audio has been handed over and the device knows the data has ended, yet the phase stays
    // playing until the device reports that the sound was heard.
    EXPECT_TRUE(service->state().isActiveFor(QStringLiteral("m1")));
    EXPECT_EQ(service->state().phase, ChatTtsPhase::playing);
    EXPECT_EQ(log.audio(), gateway::SpeechSynthesisHub::pcmForText(QStringLiteral("会议定在周五下午")));
    EXPECT_EQ(log.ends, 1);
    output->heardOut();
    EXPECT_EQ(service->state(), ChatTtsState {});
    EXPECT_EQ(phases, QList<ChatTtsPhase>({ ChatTtsPhase::loading, ChatTtsPhase::playing, ChatTtsPhase::idle }));
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; })) << "the socket closes after the sound";

    // The voice is known now; a second reply does not ask the settings again.
    play(QStringLiteral("m2"), QStringLiteral("好的"));
    // One load for two readings: the voice fetched for m1 is remembered.
    EXPECT_EQ(voiceLoads, 1);
}

TEST_F(ChatTtsServiceTest, SpeakTogglesTheReplyBeingReadAndMovesOnToAnother)
{
    control(QStringLiteral("/__control/tts/tone?on=1")); // short enough to play out in the steps below
    // Without its finish flag the first reading stays open, so the second call really interrupts
    // it.
    control(QStringLiteral("/__control/tts/hold-finish?on=1"));
    play(QStringLiteral("m1"), QStringLiteral("第一条回复"));
    flow(5);
    ASSERT_TRUE(service->state().isActiveFor(QStringLiteral("m1")));
    // The recorded audio covers both readings. Remembering its size here lets the difference below
    // show the second one alone.
    const qsizetype heardFirst = log.audio().size();

    play(QStringLiteral("m2"), QStringLiteral("第二条"));
    EXPECT_TRUE(service->state().isActiveFor(QStringLiteral("m2")));
    EXPECT_EQ(requests(), 2);
    EXPECT_GE(log.closes, 1) << "the first reading was silenced";
    flow(5);
    EXPECT_EQ(log.audio().size() - heardFirst, gateway::SpeechSynthesisHub::toneForText(QStringLiteral("第二条")).size())
        << "none of the first reply's audio plays after the switch";

    // The same id again is the toggle: the reading stops, the device closes and no third request
    // goes out.
    play(QStringLiteral("m2"), QStringLiteral("第二条"));
    EXPECT_EQ(service->state(), ChatTtsState {});
    EXPECT_EQ(requests(), 2) << "asking again for the reply being read only stops it";
    EXPECT_FALSE(log.open);
}

TEST_F(ChatTtsServiceTest, NothingToSayStartsNothing)
{
    play(QStringLiteral("m1"), QStringLiteral(" <source-icon id=\"1\"/>  "));
    EXPECT_EQ(service->state(), ChatTtsState {});
    // The text is empty once the tag is removed, so the service returns before it even enters
    // loading or opens a socket.
    EXPECT_TRUE(phases.isEmpty());
    EXPECT_EQ(hub().handshakeCount(), 0);
}

TEST_F(ChatTtsServiceTest, TheSettingsSelectedVoiceBecomesTheDefaultAndNoSelectionKeepsIt)
{
    const auto settings = [](const char *json) {
        const std::optional<json::WireTree> tree = json::WireTree::parse(QByteArray(json));
        return ModelSettingsData::fromJson(tree->root());
    };
    // selectedModelId is o2, so the second option supplies both voice v-2 and platform 4; the
    // first option is only there to be passed over.
    service->syncFromModelSettings(settings(R"({"scenarios":[{"key":"tts","selectedModelId":"o2","options":[)"
                                            R"({"id":"o1","voiceId":"v-1","platform":1},{"id":"o2","voiceId":"v-2","platform":4}]}]})"));
    EXPECT_EQ(service->defaultVoiceId(), QStringLiteral("v-2"));
    // There is no tts scenario here, so nothing replaces the voice; it must not be reset to empty.
    service->syncFromModelSettings(settings(R"({"scenarios":[{"key":"chat","selectedModelId":"m"}]})"));
    EXPECT_EQ(service->defaultVoiceId(), QStringLiteral("v-2")) << "settings without a voice keep the one known";
    play(QStringLiteral("m1"), QStringLiteral("你好"));
    EXPECT_EQ(lastRequest().value(QStringLiteral("voiceId")).toString(), QStringLiteral("v-2"));
    EXPECT_EQ(lastRequest().value(QStringLiteral("platform")).toInt(), 4);
    EXPECT_EQ(voiceLoads, 0) << "a known voice needs no fetch";
}

TEST_F(ChatTtsServiceTest, WithoutAKnownVoiceTheRequestNamesNoneAndTheNextTriesAgain)
{
    // defaultVoice is unset, so the fetch gives nothing. The reading still goes ahead, without a
    // voiceId and with platform 0.
    play(QStringLiteral("m1"), QStringLiteral("你好"));
    EXPECT_FALSE(lastRequest().contains(QStringLiteral("voiceId")));
    EXPECT_EQ(lastRequest().value(QStringLiteral("platform")).toInt(), 0);
    // A voice id of only spaces counts as none, and its platform 5 is dropped along with it. The
    // next reading therefore asks again, which makes the second load.
    service->applyDefaultVoice(5, QStringLiteral("   "));
    EXPECT_TRUE(service->defaultVoiceId().isEmpty());
    // Ends the first reading, so the next call starts from idle.
    run([this] { return service->stop(); });
    play(QStringLiteral("m2"), QStringLiteral("再见"));
    EXPECT_EQ(voiceLoads, 2);
}

TEST_F(ChatTtsServiceTest, FailuresReturnTheReaderToIdle)
{
    // A server error while reading.
    control(QStringLiteral("/__control/tts/error?message=voice%20busy"));
    play(QStringLiteral("m1"), QStringLiteral("你好"));
    flow(5);
    EXPECT_EQ(service->state(), ChatTtsState {});
    // An empty message resets the error before the next case, which needs the synthesis to run.
    control(QStringLiteral("/__control/tts/error?message="));

    // A synthesis that finishes without any audio.
    control(QStringLiteral("/__control/tts/silent?on=1"));
    // With no audio the device would have nothing to report as heard, so the service must return
    // to idle from the finish flag itself.
    play(QStringLiteral("m2"), QStringLiteral("你好"));
    flow(5);
    EXPECT_EQ(service->state(), ChatTtsState {});
    control(QStringLiteral("/__control/tts/silent?on=0"));

    // A handshake the gateway refuses.
    env.userToken = QStringLiteral("not-issued");
    play(QStringLiteral("m3"), QStringLiteral("你好"));
    flow(5);
    EXPECT_EQ(service->state(), ChatTtsState {});
}

TEST_F(ChatTtsServiceTest, AReaderWithoutASoundDeviceEndsTheReadingInsteadOfHangingInIt)
{
    log.failOpen = true;
    play(QStringLiteral("m1"), QStringLiteral("你好"));
    flow();
    EXPECT_TRUE(log.appended.isEmpty());
    // The audio was refused when the device was opened, so no heard-out report can come; the
    // service has to end the reading on the player's failure.
    EXPECT_EQ(service->state(), ChatTtsState {});
    EXPECT_EQ(service->playbackFailures(), 1);
}

TEST_F(ChatTtsServiceTest, ASynthesisClosedMidReplyPlaysWhatCameAndEnds)
{
    // No finish flag comes, so the closing of the socket is the only sign that the audio has
    // ended.
    control(QStringLiteral("/__control/tts/hold-finish?on=1"));
    play(QStringLiteral("m1"), QStringLiteral("这条回复还没读完"));
    flow(5);
    ASSERT_EQ(service->state().phase, ChatTtsPhase::playing);
    const QByteArray sent = gateway::SpeechSynthesisHub::pcmForText(QStringLiteral("这条回复还没读完"));
    control(QStringLiteral("/__control/tts/close"));
    flow();
    // Clearing the lowest bit rounds the size down to whole 16-bit samples: 3001 bytes would count
    // as 3000, as half a sample cannot be played.
    EXPECT_EQ(log.audio(), sent.left(sent.size() & ~qsizetype(1))) << "what arrived plays out";
    EXPECT_EQ(log.ends, 1) << "the device is told the data has ended, so its end can come";
    output->heardOut();
    EXPECT_EQ(service->state(), ChatTtsState {});
    EXPECT_EQ(phases.last(), ChatTtsPhase::idle);

    // The next reading goes as usual.
    control(QStringLiteral("/__control/tts/hold-finish?on=0"));
    play(QStringLiteral("m2"), QStringLiteral("好"));
    flow();
    EXPECT_EQ(service->state().phase, ChatTtsPhase::playing);
    // ends counts over both readings, so 2 means one end for each.
    EXPECT_EQ(log.ends, 2);
}

TEST_F(ChatTtsServiceTest, ADeviceThatWillNotStartEndsTheReadingWithAFailure)
{
    QSignalSpy failed(service.get(), &ChatTtsService::playbackFailed);
    log.failPlays = 1000;
    play(QStringLiteral("m1"), QStringLiteral("你好"));
    // Long enough for every retry: attempts times the retry delay, in steps of 20 ms, plus 10
    // steps or 200 ms to spare.
    flow(PcmStreamPlayer::maxPlayAttempts * int(PcmStreamPlayer::playRetryMs) / 20 + 10);
    EXPECT_EQ(service->state(), ChatTtsState {}) << "not left playing with no sound";
    ASSERT_EQ(failed.size(), 1);
    // The signal names the reply, so a receiver can tell which reading had no sound.
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("m1"));
    EXPECT_EQ(service->playbackFailures(), 1);

    // A device that starts on a later try reads as usual.
    failed.clear();
    // The first two tries are refused and the third starts. Only the successful start is counted,
    // so plays is 1 below.
    log.failPlays = 2;
    play(QStringLiteral("m2"), QStringLiteral("你好"));
    flow(40);
    EXPECT_EQ(service->state().phase, ChatTtsPhase::playing);
    EXPECT_EQ(log.plays, 1);
    output->heardOut();
    EXPECT_EQ(service->state(), ChatTtsState {});
    // Retries that end in sound are not reported as failures.
    EXPECT_TRUE(failed.isEmpty());
}

} // namespace
} // namespace vexo
