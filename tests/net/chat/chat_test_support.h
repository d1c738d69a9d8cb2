/*
 * Connects the chat services to the test gateway for a signed-in user and offers controls for the
 * gateway's chat data. The services read the session, location and headers through functions over
 * the fixture's fields, so a test changes their surroundings by setting a field. Control calls
 * travel separately from the client under test. CollectedReply gathers what one reply stream
 * delivers, for tests that use the service without a session.
 */
#pragma once

#include "common/clock.h"
#include "network/http_json.h"
#include "services/chat/chat_service.h"
#include "services/chat/conversation_service.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonArray>

#include <memory>

namespace vexo::test {

// A signed-in user, the chat services against the stand-in gateway, and the controls of its
// chat area.
class ChatGatewayFixture : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        // The headers take their user from here and the chat takes its session from signedIn
        // below, so the two can be made to disagree.
        hooks.headers.userId = [this] { return headersLostUser ? QString() : userId; };
        signIn(QStringLiteral("20001"));
        ChatService::Sources sources;
        // Asked anew for each use, so clearing signedIn in the middle of a test signs the user out
        // for both services.
        sources.session = [this]() -> std::optional<UserSession> {
            if (!signedIn)
                return std::nullopt;
            UserSession session;
            session.userId = userId;
            session.userToken = userToken;
            session.userNickname = QStringLiteral("小维");
            return session;
        };
        sources.cachedLocation = [this] { return location; };
        sources.timeZoneId = [] { return QStringLiteral("Asia/Shanghai"); };
        // The reachability probe succeeds without touching the network.
        sources.probeReachable = []() -> QCoro::Task<bool> { co_return true; };
        chat = std::make_unique<ChatService>(http(), clock, sources);
        conversations = std::make_shared<ConversationService>(http(), sources.session);
    }

    void TearDown() override
    {
        // The chat service was built on http(), so it goes before the base class takes that down.
        chat.reset();
        HttpManagerFixture::TearDown();
    }

    QJsonObject control(const QString &name, QJsonObject body)
    {
        // A client of its own, because a test may have emptied the user from the headers of
        // http().
        HttpManager client([this] { return config(); }, {});
        const HttpResult result = run(client.post(QStringLiteral("/__control/chat/") + name, {.data = QJsonValue(body)}));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failure the method carries on and returns what it finds.
        EXPECT_TRUE(result.ok());
        return HttpJson::asMap(result).value(QStringLiteral("resContent")).toObject();
    }
    // Creates a conversation holding count messages for the current user and returns the server's
    // id for it, or an empty string if the answer has none.
    QString seedConversation(int count, const QString &title = QStringLiteral("会话"))
    {
        return control(QStringLiteral("conversation"), {{"userId", userId}, {"title", title}, {"count", count}})
            .value(QStringLiteral("conversationId"))
            .toString();
    }
    QJsonArray storedConversations()
    {
        return control(QStringLiteral("state"), {{"userId", userId}}).value(QStringLiteral("conversations")).toArray();
    }
    // The request headers lose the user while the chat still holds its session: the session guard
    // of the HTTP client then refuses every user-scoped request before it is sent.
    void loseHeaderUser()
    {
        // The flag comes first: the refresh reads the user again through the hook, and in the
        // other order it would store the old one once more.
        headersLostUser = true;
        http().refreshHeaderCache();
    }
    void setFrameDelay(int ms) { control(QStringLiteral("settings"), {{"frameDelayMs", ms}}); }

    SystemClock clock;
    bool signedIn = true;
    bool headersLostUser = false;
    std::optional<UserLocation> location;
    std::unique_ptr<ChatService> chat;
    std::shared_ptr<ConversationService> conversations;
};

// Everything one reply stream delivered.
struct CollectedReply
{
    QList<ChatStreamEvent> events;
    // Set by a normal end and by a failure alike; error tells the two apart.
    bool done = false;
    QString error;

    // The handlers hold a pointer to this object, so it must stay in place and outlive the
    // subscription.
    [[nodiscard]] ChatReplySubscription::Handlers handlers()
    {
        return {[this](const ChatStreamEvent &e) { events.append(e); }, [this](const QString &e) { error = e; done = true; },
                [this] { done = true; }};
    }
    // Picks the errors sent as events within the stream; a failure of the stream itself is in the
    // error field instead.
    [[nodiscard]] QList<ChatStreamEvent> errors() const
    {
        QList<ChatStreamEvent> found;
        for (const ChatStreamEvent &e : events) {
            if (e.isError())
                found.append(e);
        }
        return found;
    }
};

} // namespace vexo::test
