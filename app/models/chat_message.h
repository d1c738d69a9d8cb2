#pragma once

#include "common/wire_tree.h"
#include "models/chat_attachment.h"
#include "models/conversation.h"

#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vexo {

// A value of the wrong kind in a chat record read strictly; callers turn it into a parse failure.
class ChatRecordTypeError : public std::runtime_error
{
public:
    explicit ChatRecordTypeError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// One content item as the server streams it (and as a request's "contents" carries it).
struct ChatContentItem
{
    QString type = QStringLiteral("text");
    std::optional<QString> subType;
    std::optional<QString> text;
    std::optional<QString> url;
    std::optional<QString> contentId;
    std::optional<QString> businessType;
    std::optional<QCborMap> extra;

    // Strict: a present value of the wrong kind throws ChatRecordTypeError.
    [[nodiscard]] static ChatContentItem fromJson(const json::WireValue &json);
    [[nodiscard]] static ChatContentItem fromJson(const QCborMap &json);

    [[nodiscard]] bool isCard() const { return subType == QLatin1String("card"); }
    [[nodiscard]] bool isBody() const { return subType == QLatin1String("body"); }
    [[nodiscard]] bool isBubble() const { return subType == QLatin1String("bubble"); }
    [[nodiscard]] bool isConnectorStatus() const;
};

// One block of a rendered reply; contentId, businessType and media url/name live in extra.
struct ChatContentBlock
{
    QString type = QStringLiteral("text");
    std::optional<QString> subType;
    QString text;
    std::optional<QCborMap> extra;

    [[nodiscard]] static ChatContentBlock fromChatContentItem(const ChatContentItem &item);
    // The same block when delta is empty.
    [[nodiscard]] ChatContentBlock copyWithAppended(const QString &delta) const;

    [[nodiscard]] bool hasSubType(QLatin1StringView name) const { return subType && *subType == name; }
    [[nodiscard]] bool isBubble() const { return hasSubType(QLatin1String("bubble")); }
    [[nodiscard]] bool isThought() const { return hasSubType(QLatin1String("thought")); }
    [[nodiscard]] bool isCommand() const { return hasSubType(QLatin1String("command")); }
    [[nodiscard]] bool isGraph() const { return hasSubType(QLatin1String("graph")); }
    [[nodiscard]] bool isTitle() const { return hasSubType(QLatin1String("title")); }
    [[nodiscard]] bool isCard() const { return hasSubType(QLatin1String("card")); }
    [[nodiscard]] bool isError() const { return hasSubType(QLatin1String("error")); }
    [[nodiscard]] bool isSoftNetworkError() const;
    [[nodiscard]] bool isHardError() const { return isError() && !isSoftNetworkError(); }
    [[nodiscard]] bool isSources() const { return type == QLatin1String("sources"); }
    [[nodiscard]] bool isKbSources() const { return isSources() && hasSubType(QLatin1String("kbsources")); }
    [[nodiscard]] bool isConnectorStatus() const;
    [[nodiscard]] std::optional<QString> contentId() const;
    [[nodiscard]] std::optional<QString> businessType() const;
    // extra[key], or an undefined value.
    [[nodiscard]] QCborValue extraValue(QLatin1StringView key) const;

    bool operator==(const ChatContentBlock &) const = default;
};

// One message of a conversation. id is the local identity; messageId the server's.
struct ChatMessage
{
    QString id;
    std::optional<QString> messageId;
    QString text;
    MessageRole role = MessageRole::user;
    QDateTime createdAt;
    QList<ChatContentBlock> blocks;
    QList<Attachment> attachments;

    // Strict like ChatContentItem::fromJson; now is used when the entry carries no readable time.
    [[nodiscard]] static ChatMessage fromHistoryJson(const json::WireValue &json, const QDateTime &now);
    [[nodiscard]] static ChatMessage fromHistoryJson(const QCborMap &json, const QDateTime &now);

    struct Changes
    {
        std::optional<QList<ChatContentBlock>> blocks;
        std::optional<QString> messageId;
    };
    [[nodiscard]] ChatMessage copyWith(const Changes &changes) const;

    [[nodiscard]] QString serverMessageId() const { return messageId.value_or(QString()).trimmed(); }
    [[nodiscard]] bool hasServerMessageId() const { return !serverMessageId().isEmpty(); }
    // The server id, or the local id when there is none.
    [[nodiscard]] QString identityKey() const { return hasServerMessageId() ? serverMessageId() : id; }
};

using MessagePage = BasicMessagePage<ChatMessage>;
using ConversationMessagesFetchResult = BasicConversationMessagesFetchResult<ChatMessage>;

// The text of a reply's blocks: non-empty texts of blocks that are not sources, joined by "\n".
[[nodiscard]] QString joinedHistoryText(const QList<ChatContentBlock> &blocks);

// The content id a feedback on a reply refers to: the first text block with a content id among
// body, abstract, bubble, report and command (in that order), else the first block with one.
[[nodiscard]] std::optional<QString> resolveMessageFeedbackContentId(const QList<ChatContentBlock> &blocks);

// A source cited by a reply.
struct ChatSourceItem
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> source;
    std::optional<QString> link;

    [[nodiscard]] static ChatSourceItem fromJson(const QCborMap &json);
    // Map entries only; entries whose trimmed title is empty are dropped.
    [[nodiscard]] static QList<ChatSourceItem> fromJsonList(const QCborValue &list);
};

} // namespace vexo
