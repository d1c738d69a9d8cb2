#pragma once

#include "models/chat_message.h"
#include "models/chat_messages_snapshot.h"
#include "models/conversation.h"
#include "services/auth/user_session.h"

#include <QJsonObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class HttpManager;
struct HttpResult;

struct CacheFetchResultSnapshot
{
    std::optional<ChatMessagesFirstPageSnapshot> snapshot;
    bool conversationNotFound = false;
    QString error;
};

// The server said the conversation does not exist.
struct ConversationNotFoundException
{
    QString conversationId;
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("ConversationNotFoundException(conversationId: %1)").arg(conversationId);
    }
};

// Conversations and their messages apart from the reply stream. No call fails: each answers a
// neutral value when signed out, refused or on any error. UI thread only.
class ConversationService
{
public:
    static inline const QString kManagementBase = QStringLiteral("/quarnasst-management/api/v0/conversations/");
    static inline const QString kAgentBase = QStringLiteral("/quarnasst-sysagent/v0/conversation/");
    static constexpr int kPageSize = 20;

    using SessionSource = std::function<std::optional<UserSession>()>;

    ConversationService(HttpManager &http, SessionSource session);

    QCoro::Task<std::optional<ConversationPage>> fetchConversations(int pageId, QString userId);
    QCoro::Task<ConversationMessagesFetchResult> fetchMessages(std::optional<QString> cursor, QString conversationId,
                                                               QString userId);
    // The newest page as stored for the cache; its error tells a missing conversation apart.
    QCoro::Task<CacheFetchResultSnapshot> fetchFirstPageSnapshot(QString conversationId, QString userId);
    QCoro::Task<std::optional<ChatMessage>> fetchMessageInfo(QString messageId);
    QCoro::Task<bool> markMessageReadStatus(QString messageId);
    QCoro::Task<bool> deleteConversationMessages(QString conversationId, QString messageId = {},
                                                 QStringList messageIds = {});
    QCoro::Task<bool> deleteConversation(QString conversationId);
    QCoro::Task<MessageShareCreateResult> createMessageShare(QStringList messageIds);
    QCoro::Task<bool> submitMessageFeedback(QString contentId, QString conversationId, QString messageId, QString type);

    [[nodiscard]] static bool isConversationNotFound(const QString &resCode);
    [[nodiscard]] bool hasSession() const;

private:
    QCoro::Task<HttpResult> post(QString path, QJsonObject body);
    QCoro::Task<bool> postOk(QString path, QJsonObject body);

    HttpManager &m_http;
    SessionSource m_session;
};

} // namespace vexo
