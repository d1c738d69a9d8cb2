#pragma once

#include "models/chat_message.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

enum class ChatStreamFailureKind { server, transport, parse, cancelled };
enum class ChatReplyRetryStrategy { rechat, recover, resend };
enum class AssistantMessageFeedback { none, like, dislike };

// "ChatStreamFailureKind.transport" and the like, for logs.
[[nodiscard]] QString logName(ChatStreamFailureKind kind);
[[nodiscard]] QString logName(ChatReplyRetryStrategy strategy);
// The value name stored as an error block's "retryStrategy".
[[nodiscard]] QString wireName(ChatReplyRetryStrategy strategy);
[[nodiscard]] std::optional<ChatReplyRetryStrategy> retryStrategyFromName(const QString &name);
// The request word of a feedback: "cancel" for none.
[[nodiscard]] QString wireName(AssistantMessageFeedback feedback);

// One parsed frame of a reply stream.
struct ChatStreamEvent
{
    QString event;
    std::optional<qint64> timestamp;
    bool finished = false;
    std::optional<QString> conversationId;
    std::optional<QString> messageId;
    std::optional<QString> userMessageId;
    std::optional<QString> projectId;
    std::optional<QString> avatarId;
    std::optional<QString> conversationMode;
    std::optional<QString> researchConversationId;
    QList<ChatContentItem> items;
    QString text;
    std::optional<ChatStreamFailureKind> failureKind;

    [[nodiscard]] static ChatStreamEvent failure(const QString &text, ChatStreamFailureKind kind);

    [[nodiscard]] bool isPing() const { return event == QLatin1String("ping"); }
    [[nodiscard]] bool isError() const { return event == QLatin1String("error"); }
    [[nodiscard]] bool isLoading() const { return event == QLatin1String("loading"); }
    [[nodiscard]] bool isProgress() const { return event == QLatin1String("progress"); }
    [[nodiscard]] std::optional<QString> loadingText() const
    {
        return isLoading() ? std::optional<QString>(text) : std::nullopt;
    }
};

// A frame's event name as parseChatStreamFrame takes it: its "event" value trimmed, "message" when it has
// none. A stream repeats one name in frame after frame, so the text is made again only when it changes.
class ChatStreamEventName
{
public:
    [[nodiscard]] const QString &of(std::optional<QByteArrayView> event);

private:
    QByteArray m_bytes = QByteArrayLiteral("message");
    QString m_name = QStringLiteral("message");
};

// One frame (its trimmed event name and its data as well-formed UTF-8) read by the stream's rules.
[[nodiscard]] ChatStreamEvent parseChatStreamFrame(const QString &eventName, QByteArrayView data);

} // namespace vexo
