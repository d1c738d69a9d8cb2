#pragma once

#include "common/wire_tree.h"

#include <QDateTime>
#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// One entry of the sidebar's recent conversations.
struct Conversation
{
    QString conversationId;
    QString title;
    bool isRead = false;
    QString createdAt;
    qint64 updatedAtMs = 0;
    std::optional<QString> researchStatus;

    // Never fails: a title or researchStatus of the wrong type reads as absent, so one bad entry
    // does not fail the page.
    [[nodiscard]] static Conversation fromJson(const QCborMap &json);
    [[nodiscard]] static Conversation fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;

    struct Changes
    {
        std::optional<bool> isRead;
        std::optional<QString> title;
        std::optional<qint64> updatedAtMs;
    };
    [[nodiscard]] Conversation copyWith(const Changes &changes) const;

    [[nodiscard]] qint64 sortTimestampMs() const;
    [[nodiscard]] std::optional<QDateTime> activityDateTime() const;
    // Newest first; a strict weak order for std::sort.
    [[nodiscard]] static bool compareByRecentActivity(const Conversation &a, const Conversation &b);
};

// Epoch milliseconds of a conversation time: seconds or milliseconds, numbers as text, or
// server date-time text; 0 when nothing reads.
[[nodiscard]] qint64 conversationTimestampMs(const QCborValue &value);
[[nodiscard]] qint64 conversationTimestampMs(const json::WireValue &value);

struct ConversationPage
{
    QList<Conversation> conversations;
    qint64 pageId = 1;
    qint64 pageSize = 20;
    qint64 totalCount = 0;
};

enum class MessageRole { user, assistant };
enum class AttachmentType { image, file };
enum class UploadStatus { pending, uploading, success, error };

[[nodiscard]] MessageRole messageRoleFromText(const std::optional<QString> &role);
[[nodiscard]] QString wireWord(AttachmentType type);

// The local time of a stored chat message ("timestamp" in seconds or milliseconds, else
// "createdAt" text); none when neither reads. The chat engine then uses the current time.
[[nodiscard]] std::optional<QDateTime> historyMessageTimestamp(const QCborMap &message);

// One page of a conversation's messages, oldest first. The message record belongs to the chat
// engine, which instantiates this with its ChatMessage.
template <typename Message>
struct BasicMessagePage
{
    QList<Message> messages;
    std::optional<QString> nextCursor;
    std::optional<QString> model;

    [[nodiscard]] bool hasMore() const { return nextCursor && !nextCursor->isEmpty(); }
};

template <typename Message>
struct BasicConversationMessagesFetchResult
{
    bool conversationNotFound = false;
    std::optional<BasicMessagePage<Message>> page;
};

struct MessageShareCreateResult
{
    QString shareId;
    std::optional<QString> shareUrl;
    std::optional<QString> expiresAt;
    std::optional<QString> errorMessage;

    [[nodiscard]] bool isSuccess() const { return !errorMessage && shareUrl && !shareUrl->trimmed().isEmpty(); }
};

} // namespace vexo
