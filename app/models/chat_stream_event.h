#pragma once

#include "models/chat_message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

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

// A frame's text. A frame's data stays the UTF-8 it arrived as until its text is read: the chat session reads
// the text of few kinds of frames, and decoding every content frame cost about a fifth of reading it.
class ChatFrameText
{
public:
    ChatFrameText() = default;
    explicit ChatFrameText(QString text) : m_text(std::move(text)) {}
    // Well-formed UTF-8, decoded on each toString().
    [[nodiscard]] static ChatFrameText fromUtf8(QByteArray utf8);

    [[nodiscard]] QString toString() const;

private:
    QString m_text;
    QByteArray m_utf8; // null unless the text is still to be decoded
};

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
    // The frame's data; for an error event the failure text.
    ChatFrameText text;
    std::optional<ChatStreamFailureKind> failureKind;

    [[nodiscard]] static ChatStreamEvent failure(const QString &text, ChatStreamFailureKind kind);

    [[nodiscard]] bool isPing() const { return event == QLatin1String("ping"); }
    [[nodiscard]] bool isError() const { return event == QLatin1String("error"); }
    [[nodiscard]] bool isLoading() const { return event == QLatin1String("loading"); }
    [[nodiscard]] bool isProgress() const { return event == QLatin1String("progress"); }
    [[nodiscard]] std::optional<QString> loadingText() const
    {
        return isLoading() ? std::optional<QString>(text.toString()) : std::nullopt;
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

// A content frame up to this size that carries only ids, a timestamp and finished is read straight from the
// parser's document; a longer one, as one with content items, takes the full reading. Both read it alike.
inline constexpr qsizetype kChatPlainFrameLimit = 64 * 1024;

// One frame (its trimmed event name and its data as well-formed UTF-8) read by the stream's rules.
[[nodiscard]] ChatStreamEvent parseChatStreamFrame(const QString &eventName, QByteArrayView data);

// Reads the frames of one stream in turn, each as parseChatStreamFrame reads it. The array a content frame is
// copied into to be parsed (and kept as the event's text) is used again for the next frame once no event
// holds it any more, as when each event is handled and let go before the next frame is read.
class ChatStreamReader
{
public:
    // One frame: its "event" value, if any, and its data as well-formed UTF-8.
    [[nodiscard]] ChatStreamEvent read(std::optional<QByteArrayView> event, QByteArrayView data);

private:
    ChatStreamEventName m_eventName;
    QByteArray m_room;
};

} // namespace vexo
