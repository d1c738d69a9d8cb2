#pragma once

#include "models/chat_message.h"

#include <QCborValue>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace vexo {

class S;

// Whether a time label stands above a message, and what it says.
struct ChatMessageTimeInfo
{
    bool visible = false;
    QString label;

    bool operator==(const ChatMessageTimeInfo &) const = default;
};

// Whether a message carries a time label: when forced (the list's first message), or when the
// message is more than 5 whole minutes away from the one above it.
[[nodiscard]] bool chatMessageTimeShown(const QDateTime &time, bool forceShow,
                                        const std::optional<QDateTime> &previousTime);
// The label above a message, where chatMessageTimeShown says; now is the current local time.
[[nodiscard]] ChatMessageTimeInfo formatChatMessageTime(const S &s, const QDateTime &time, bool forceShow,
    const QString &localeName, const std::optional<QDateTime> &previousTime, const QDateTime &now);

// Today / yesterday with HH:mm, a weekday name earlier this week, else the month and day (with the
// year before this year), all in the local time zone.
[[nodiscard]] QString formatChatTimestamp(
    const S &s, const QDateTime &time, const QString &localeName, const QDateTime &now);

// A date in a CLDR pattern of the catalogue ("y年M月d日"): a lone y is the full year.
[[nodiscard]] QString formatChatDatePattern(const QDate &date, const QString &pattern, const QString &localeName);

// "2.5s", "60s", "1min 5s"; the start falls back to the end (giving "0s").
[[nodiscard]] QString formatThoughtDurationMs(std::optional<qint64> startMs, qint64 endMs);

// An integer as is, another number truncated, a text parsed as an integer; else none.
[[nodiscard]] std::optional<qint64> readThoughtTimestampMs(const QCborValue &value);

// "1023 B", "1.0 KB", "3.4 MB", "1.1 GB"; empty unless an integer or a text (a bad text is 0).
[[nodiscard]] QString chatFileSizeLabel(const QCborValue &value);

// "01:30" for 90,000 ms (rounded to whole seconds first); empty below 1 ms.
[[nodiscard]] QString chatAudioDurationLabel(const QCborValue &durationMs);

// A diagram's text without its Mermaid fences.
[[nodiscard]] QString cleanChatDiagramText(const QString &text);

// The mode badge: "Thinking" deep thinking, "Research" research, anything else fast.
[[nodiscard]] QString chatModeBadgeLabel(const S &s, const QString &mode);

// A block that tells the user the points ran out, by business type or by card name.
[[nodiscard]] bool isInsufficientPointsNotice(const ChatContentBlock &block);

// The status line of a reply: the stream's status text, else while streaming the latest non-blank
// progress block; none otherwise.
[[nodiscard]] std::optional<QString> chatReplyStatusText(
    const ChatMessage &message, bool isStreaming, const std::optional<QString> &statusText);

// The action row shows under a finished reply with text and no hard failure or quota notice.
[[nodiscard]] bool shouldShowChatResponseActions(const ChatMessage &message, bool isStreaming);

// The reply's cited sources: the first sources block's list, and whether it is a knowledge base's.
struct ChatReplySources
{
    QList<ChatSourceItem> items;
    bool isKnowledgeBase = false;
};
[[nodiscard]] ChatReplySources chatReplySources(const QList<ChatContentBlock> &blocks);

} // namespace vexo

namespace vexo {

// Where a reply's file row may lead: its http(s) download address only. A local path the server
// sent is never opened, since it names a file on the server's side or anywhere on this machine.
[[nodiscard]] std::optional<QUrl> chatFileRowTarget(const ChatContentBlock &block);

// A failure text that carries what the reply stream could not read (server data) is shown as
// plain text, cut to kChatFailureDetailMaxChars; other failure blocks show no detail.
inline constexpr qsizetype kChatFailureDetailMaxChars = 120;
[[nodiscard]] std::optional<QString> chatReplyFailureDetail(const ChatContentBlock &block);

} // namespace vexo
