/*
 * Drives a reply's speak button end to end: a click on a ChatResponseActions row goes through
 * ChatTtsService and a websocket client to the gateway fixture's synthesis hub, and the sound ends
 * up in a recording output instead of a device. The fixture wires that chain in SetUp and takes it
 * apart in reverse, because the rows hold a bare pointer to the service and the service was built
 * on the player. Tests steer the output through the shared log, then read the result from the
 * button's look, the visible toasts, the service's state and the hub's frame log.
 */
#include "common/clock.h"
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/speech/chat_tts_service.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/pcm_stream_player.h"
#include "tests/net/speech/tts_recording_output.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/speech_synthesis_hub.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/chat/chat_response_actions.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// Each pair is a sub-type and its text. The message text is the blocks' texts joined without a
// separator, thoughts included, so a reply holding just a thought still has a non-empty message
// text.
ChatMessage readAloudReply(const QString &id, QList<std::pair<QString, QString>> blocks)
{
    ChatMessage message;
    message.id = id;
    message.role = MessageRole::assistant;
    for (const auto &[subType, text] : blocks) {
        ChatContentBlock block;
        block.type = QStringLiteral("text");
        block.subType = subType;
        block.text = text;
        message.blocks.append(block);
        message.text += text;
    }
    message.createdAt = QDateTime::currentDateTime();
    return message;
}

// Reply rows in a themed window, reading through the stand-in's synthesis onto a recording device.
class ChatReadAloudRow : public vexo::test::GatewayFixture
{
protected:
    // The base SetUp comes first, since the token is issued through the fixture. The user id
    // handed to the client is the one the token was issued for.
    void SetUp() override
    {
        GatewayFixture::SetUp();
        env.userToken = issueToken(env.userId);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        layout = new QVBoxLayout(&window);
        window.resize(700, 400);
        window.show();
        auto owned = std::make_unique<vexo::test::TtsRecordingOutput>(log);
        // Taken before the move below: the player owns the output from then on, and this pointer
        // is valid just as long as the player lives.
        output = owned.get();
        player = std::make_unique<PcmStreamPlayer>(std::move(owned), clock);
        // Address and user id are passed as callables, so the client asks for them when it needs
        // them and not while SetUp runs. Both capture the fixture, which therefore has to outlive
        // the client.
        auto client = std::make_unique<CommonTtsWsClient>(
            CommonTtsWsClientDeps { &env, &clock, [this] { return baseUrl(); }, [this]() -> std::optional<QString> { return env.userId; } });
        tts = std::make_unique<ChatTtsService>(std::move(client), *player, clock, ChatTtsService::DefaultVoiceLoader {});
    }
    void TearDown() override
    {
        // The window is a fixture member and outlives this method, so its rows must go by hand
        // while the service they point to still exists. The service goes next, then the player it
        // was built on.
        qDeleteAll(window.findChildren<ChatResponseActions *>());
        tts.reset();
        player.reset();
        GatewayFixture::TearDown();
    }
    // With withReader false the row gets a null service, which is how a screen without read-aloud
    // looks to it.
    ChatResponseActions *row(const ChatMessage &reply, bool withReader = true)
    {
        ChatResponseActions::Handlers handlers;
        handlers.onDelete = [] {};
        handlers.tts = withReader ? tts.get() : nullptr;
        auto *actions = new ChatResponseActions(reply, AssistantMessageFeedback::none, {}, handlers);
        layout->addWidget(actions);
        // The window is already shown, so the new row gets its place from queued layout work.
        // Without this turn of the event loop the button's rectangle could not be relied on for
        // clicks.
        QCoreApplication::processEvents();
        return actions;
    }
    static std::optional<ChatResponseActions::ButtonLook> speakButton(ChatResponseActions *actions)
    {
        return actions->button(ChatResponseActions::Button::speak);
    }
    // Dereferences the button's look unchecked, so call it just for a row whose speak button is
    // known to be offered.
    static void clickSpeak(ChatResponseActions *actions)
    {
        // The button is not a child widget here: the row itself receives the click, at the centre
        // of the rectangle it reports.
        QTest::mouseClick(actions, Qt::LeftButton, {}, speakButton(actions)->rect.center());
    }
    QStringList toasts()
    {
        QStringList out;
        for (VexoToast *t : window.findChildren<VexoToast *>())
            if (t->isVisibleTo(&window))
                out.append(t->messageLabel()->text());
        return out;
    }
    // Counts synthesis requests by searching the raw frames for the quoted name; a frame counts
    // once, however often the name occurs in it.
    int requests()
    {
        int count = 0;
        for (const QString &frame : gateway().findChild<gateway::SpeechSynthesisHub *>()->rawLog())
            count += frame.contains(QLatin1String("\"REQ_TTS_TEXT\"")) ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order, so the environment, clock and log declared here
    // outlive the player and service that use them.
    vexo::test::TestConnectEnvironment env;
    SystemClock clock;
    vexo::test::TtsRecordingOutput::Log log;
    vexo::test::TtsRecordingOutput *output = nullptr;
    std::unique_ptr<PcmStreamPlayer> player;
    std::unique_ptr<ChatTtsService> tts;
    QWidget window;
    QVBoxLayout *layout = nullptr;
    MessageFacility facility;
    S s = S::of(facility);
};

} // namespace

TEST_F(ChatReadAloudRow, TheSpeakButtonFollowsTheReadingOfItsOwnReply)
{
    ChatResponseActions *first = row(readAloudReply(QStringLiteral("ai_1"), { { QStringLiteral("body"), QStringLiteral("今天下午三点开会") } }));
    ChatResponseActions *second = row(readAloudReply(QStringLiteral("ai_2"), { { QStringLiteral("body"), QStringLiteral("好的") } }));
    ASSERT_TRUE(speakButton(first));
    ASSERT_TRUE(speakButton(second));
    EXPECT_EQ(speakButton(first)->key, QStringLiteral("assistant-action-tts-ai_1"));
    EXPECT_EQ(speakButton(first)->asset, QStringLiteral("assets/icons/vexo/speak.svg"));
    EXPECT_EQ(speakButton(first)->label, s.chatReadAloud());

    clickSpeak(first);
    // Loading ends by itself once sound arrives, so it is polled for directly after the click and
    // its label and spinner are checked before waiting for playback.
    ASSERT_TRUE(waitUntil([&] { return speakButton(first)->loading; }));
    EXPECT_EQ(speakButton(first)->label, s.chatTtsLoading());
    ASSERT_TRUE(first->findChild<QWidget *>(QStringLiteral("chat-icon-button-spinner")));
    ASSERT_TRUE(waitUntil([&] { return tts->state().phase == ChatTtsPhase::playing; }));
    EXPECT_FALSE(speakButton(first)->loading);
    // findChild also returns hidden widgets, so the spinner has to be gone from the row and not
    // merely invisible.
    EXPECT_FALSE(first->findChild<QWidget *>(QStringLiteral("chat-icon-button-spinner")));
    EXPECT_EQ(speakButton(first)->asset, QStringLiteral("assets/icons/vexo/tts-playing.svg"));
    EXPECT_EQ(speakButton(first)->label, s.chatStopReading());
    EXPECT_TRUE(speakButton(first)->active);
    // The other reply's button stays as it was.
    EXPECT_EQ(speakButton(second)->asset, QStringLiteral("assets/icons/vexo/speak.svg"));
    EXPECT_FALSE(speakButton(second)->active);

    clickSpeak(first); // pressing again stops the reading
    ASSERT_TRUE(waitUntil([&] { return tts->state().phase == ChatTtsPhase::idle; }));
    EXPECT_EQ(speakButton(first)->asset, QStringLiteral("assets/icons/vexo/speak.svg"));
    EXPECT_FALSE(speakButton(first)->active);
    // Both clicks together made one request: the second one stopped the reading and did not start
    // another.
    EXPECT_EQ(requests(), 1);
}

TEST_F(ChatReadAloudRow, ARowWithoutAReaderOrWithoutTextOffersNothingToHear)
{
    ChatResponseActions *plain = row(readAloudReply(QStringLiteral("ai_1"), { { QStringLiteral("body"), QStringLiteral("答案") } }), false);
    EXPECT_FALSE(speakButton(plain));

    // Thoughts only: the copy text is empty.
    ChatResponseActions *thinking = row(readAloudReply(QStringLiteral("ai_2"), { { QStringLiteral("thought"), QStringLiteral("先想一想") } }));
    // The button is offered even though there is nothing to read; the row finds that out on the
    // click and answers with a toast.
    ASSERT_TRUE(speakButton(thinking));
    clickSpeak(thinking);
    EXPECT_EQ(toasts(), QStringList { s.chatNothingToRead() });
    // Nothing signals that a request was not made, so this leaves time for a late one to show up
    // before the state and the handshakes are checked.
    QTest::qWait(200);
    EXPECT_EQ(tts->state(), ChatTtsState {});
    EXPECT_EQ(gateway().findChild<gateway::SpeechSynthesisHub *>()->handshakeCount(), 0);
}

TEST_F(ChatReadAloudRow, ASoundDeviceThatWillNotPlayIsToldAndTheButtonComesBack)
{
    // The player already exists at this point; the flag works because the output shares this log
    // and meets the failure when it is opened for playback.
    log.failOpen = true;
    ChatResponseActions *actions = row(readAloudReply(QStringLiteral("ai_1"), { { QStringLiteral("body"), QStringLiteral("今天下午三点开会") } }));
    clickSpeak(actions);
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(s.msgVoicePlayFailed()); })) << toasts().join(',').toStdString();
    // The toast and the return to idle need not come in the same turn of the event loop, so each
    // has its own wait.
    ASSERT_TRUE(waitUntil([&] { return tts->state().phase == ChatTtsPhase::idle; }));
    EXPECT_EQ(speakButton(actions)->asset, QStringLiteral("assets/icons/vexo/speak.svg"));
    EXPECT_FALSE(speakButton(actions)->loading);
}
