/*
 * Builds chat messages, their content blocks and source entries from JSON, for streamed items as
 * well as stored history. A raw item is read into ChatContentItem, then fromChatContentItem folds
 * its loose fields into the block's extra map, where accessors such as contentId look them up.
 * History messages read their blocks first and derive their plain text from them. Most fields are
 * strict: a value of the wrong kind throws ChatRecordTypeError, which nothing here catches, so
 * callers must be ready for it.
 */
#include "models/chat_message.h"

#include "common/json_read.h"

#include <QCborArray>

namespace vexo {

namespace {

// Blocks store extra as a QCborMap, so a WireValue is converted while a QCborValue is only
// unwrapped. The overloads let the templates below serve both forms.
QCborMap mapOf(const QCborValue &value)
{
    return value.toMap();
}
QCborMap mapOf(const json::WireValue &value)
{
    return value.toCbor().toMap();
}

// Separates three cases: an absent value gives nullopt, a string is returned unchanged even when
// empty, and any other kind throws. The key serves only the error text.
template<typename Value>
std::optional<QString> strictText(const Value &value, const char *key)
{
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        throw ChatRecordTypeError(QStringLiteral("%1 is not a string").arg(QLatin1String(key)));
    return value.toString();
}

template<typename Value>
std::optional<QCborMap> strictMap(const Value &value, const char *key)
{
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isMap())
        throw ChatRecordTypeError(QStringLiteral("%1 is not a map").arg(QLatin1String(key)));
    return mapOf(value);
}

template<typename Object>
ChatContentItem readItem(const Object &json)
{
    ChatContentItem item;
    item.type = strictText(json.value(QLatin1String("type")), "type").value_or(QStringLiteral("text"));
    item.subType = strictText(json.value(QLatin1String("subType")), "subType");
    item.text = strictText(json.value(QLatin1String("text")), "text");
    item.url = strictText(json.value(QLatin1String("url")), "url");
    item.contentId = strictText(json.value(QLatin1String("contentId")), "contentId");
    // Read through textFormOrNone instead of strictText, so a value that is not a string does not
    // hit the type check used for its neighbours.
    item.businessType = json::textFormOrNone(json.value(QLatin1String("businessType")));
    item.extra = strictMap(json.value(QLatin1String("extra")), "extra");
    return item;
}

// Gives readHistoryBlock something to look keys up in: a QCborValue must first become a map, while
// a WireValue answers value() itself.
QCborMap asObject(const QCborValue &value)
{
    return value.toMap();
}
json::WireValue asObject(const json::WireValue &value)
{
    return value;
}

// History blocks: like a streamed item, but an extra of another kind counts as none and the
// content id is kept untrimmed.
template<typename Value>
ChatContentBlock readHistoryBlock(const Value &element)
{
    // One element that is not an object fails the whole message, unlike the source list below,
    // which skips such entries.
    if (!element.isMap())
        throw ChatRecordTypeError(QStringLiteral("contentJson element is not a map"));
    const auto entry = asObject(element);
    ChatContentItem item;
    item.type = strictText(entry.value(QLatin1String("type")), "type").value_or(QStringLiteral("text"));
    item.subType = strictText(entry.value(QLatin1String("subType")), "subType");
    item.text = strictText(entry.value(QLatin1String("text")), "text");
    // More lenient than in readItem: a url of another kind counts as none instead of throwing.
    item.url = json::stringOrNone(entry.value(QLatin1String("url")));
    item.businessType = json::textFormOrNone(entry.value(QLatin1String("businessType")));
    const auto extra = entry.value(QLatin1String("extra"));
    if (extra.isMap())
        item.extra = mapOf(extra);
    // The content id is deliberately not set on the item, because fromChatContentItem would trim
    // it. It is added to the finished block below.
    ChatContentBlock block = ChatContentBlock::fromChatContentItem(item);
    const auto contentId = entry.value(QLatin1String("contentId"));
    if (contentId.isString() && !contentId.toString().isEmpty()) {
        // The map is copied, changed and stored back, which also covers a block without extra. An
        // id already in extra under this key is replaced.
        QCborMap map = block.extra.value_or(QCborMap());
        map.insert(QStringLiteral("contentId"), contentId.toString());
        block.extra = map;
    }
    return block;
}

// timeOf hides how each input form yields its time; now is used when it finds none. Absent content
// leaves the message without blocks, while content that is not a list throws.
template<typename Object, typename Time>
ChatMessage readHistory(const Object &json, const QDateTime &now, Time timeOf)
{
    ChatMessage message;
    const auto content = json.value(QLatin1String("contentJson"));
    if (!json::isAbsent(content)) {
        if (!content.isArray())
            throw ChatRecordTypeError(QStringLiteral("contentJson is not a list"));
        // The cast gives each element the same type as content, so readHistoryBlock is
        // instantiated for a type that mapOf and asObject accept.
        for (const auto &entry : json::arrayOrEmpty(content))
            message.blocks.append(readHistoryBlock(decltype(content)(entry)));
    }
    message.role = messageRoleFromText(strictText(json.value(QLatin1String("role")), "role"));
    // Must follow the loop, since the text is derived from the finished blocks.
    message.text = joinedHistoryText(message.blocks);
    message.createdAt = timeOf(json).value_or(now);
    const QString serverId = strictText(json.value(QLatin1String("messageId")), "messageId").value_or(QString()).trimmed();
    message.id = serverId;
    // A missing or blank server id leaves id empty and messageId unset, so messageId never holds
    // an empty text from here.
    if (!serverId.isEmpty())
        message.messageId = serverId;
    return message;
}

std::optional<QString> trimmedExtraText(const std::optional<QCborMap> &extra, QLatin1StringView key)
{
    if (!extra)
        return std::nullopt;
    return json::trimmedTextOrNone(extra->value(key));
}

} // namespace

ChatContentItem ChatContentItem::fromJson(const json::WireValue &json)
{
    return readItem(json);
}

ChatContentItem ChatContentItem::fromJson(const QCborMap &json)
{
    return readItem(json);
}

bool ChatContentItem::isConnectorStatus() const
{
    return subType == QLatin1String("connector_status") || subType == QLatin1String("connector_authorization");
}

ChatContentBlock ChatContentBlock::fromChatContentItem(const ChatContentItem &item)
{
    std::optional<QCborMap> extra = item.extra;
    // Creates the map on first use, so an item with nothing to add keeps extra unset. An existing
    // value under the same key is overwritten.
    const auto put = [&extra](const QString &key, const QString &value) {
        if (!extra)
            extra = QCborMap();
        extra->insert(key, value);
    };
    if (const QString id = item.contentId.value_or(QString()).trimmed(); !id.isEmpty())
        put(QStringLiteral("contentId"), id);
    if (const QString business = item.businessType.value_or(QString()).trimmed(); !business.isEmpty())
        put(QStringLiteral("businessType"), business);
    const bool media = item.type == QLatin1String("image") || item.type == QLatin1String("file")
        || item.type == QLatin1String("audio");
    if (media) {
        // Media blocks get a map even if it stays empty, and the name lookup below dereferences
        // extra, so it must exist by then.
        if (!extra)
            extra = QCborMap();
        if (item.url && !item.url->isEmpty())
            put(QStringLiteral("url"), *item.url);
        const QCborValue name = extra->value(QLatin1String("name"));
        // For images and files the text doubles as the name when extra has none or a null one. A
        // file with text "plan.pdf" and no extra gets the name "plan.pdf" and keeps its text. A
        // name already present wins, even an empty one.
        if (item.type != QLatin1String("audio") && item.text && !item.text->isEmpty()
            && (name.isUndefined() || name.isNull()))
            put(QStringLiteral("name"), *item.text);
    }
    return ChatContentBlock{item.type, item.subType, item.text.value_or(QString()), std::move(extra)};
}

// Returns a new block and leaves this one alone. Only the text grows; type, subtype and extra
// carry over.
ChatContentBlock ChatContentBlock::copyWithAppended(const QString &delta) const
{
    if (delta.isEmpty())
        return *this;
    ChatContentBlock copy = *this;
    copy.text += delta;
    return copy;
}

bool ChatContentBlock::isSoftNetworkError() const
{
    // Needs both an error block and a boolean true under "soft"; a 1 or the text "true" does not
    // count.
    return isError() && extraValue(QLatin1String("soft")).isTrue();
}

bool ChatContentBlock::isConnectorStatus() const
{
    return hasSubType(QLatin1String("connector_status")) || hasSubType(QLatin1String("connector_authorization"));
}

std::optional<QString> ChatContentBlock::contentId() const
{
    return trimmedExtraText(extra, QLatin1String("contentId"));
}

std::optional<QString> ChatContentBlock::businessType() const
{
    return trimmedExtraText(extra, QLatin1String("businessType"));
}

// A block without extra and a missing key both give Undefined, so callers need no separate check
// for the map.
QCborValue ChatContentBlock::extraValue(QLatin1StringView key) const
{
    return extra ? extra->value(key) : QCborValue(QCborValue::Undefined);
}

ChatMessage ChatMessage::fromHistoryJson(const json::WireValue &json, const QDateTime &now)
{
    // The history time rule reads Qt's types; only the two time fields are bridged.
    return readHistory(json, now, [](const json::WireValue &entry) {
        QCborMap times;
        times.insert(QStringLiteral("timestamp"), entry.value(QLatin1String("timestamp")).toCbor());
        times.insert(QStringLiteral("createdAt"), entry.value(QLatin1String("createdAt")).toCbor());
        return historyMessageTimestamp(times);
    });
}

ChatMessage ChatMessage::fromHistoryJson(const QCborMap &json, const QDateTime &now)
{
    return readHistory(json, now, [](const QCborMap &entry) { return historyMessageTimestamp(entry); });
}

// Fields unset in changes keep their value. Replacing the blocks does not recompute text, and a
// new messageId does not alter id.
ChatMessage ChatMessage::copyWith(const Changes &changes) const
{
    ChatMessage copy = *this;
    if (changes.blocks)
        copy.blocks = *changes.blocks;
    if (changes.messageId)
        copy.messageId = *changes.messageId;
    return copy;
}

// Source blocks and empty texts are left out, so they add no blank lines: "Hi", "" and "there"
// join to "Hi", a line break and "there".
QString joinedHistoryText(const QList<ChatContentBlock> &blocks)
{
    QStringList parts;
    for (const ChatContentBlock &block : blocks) {
        if (!block.isSources() && !block.text.isEmpty())
            parts.append(block.text);
    }
    return parts.join(QLatin1Char('\n'));
}

std::optional<QString> resolveMessageFeedbackContentId(const QList<ChatContentBlock> &blocks)
{
    // The order of kinds outranks the order of blocks: a "body" block after an "abstract" one
    // still wins. A block without a content id is passed over.
    for (const char *kind : {"body", "abstract", "bubble", "report", "command"}) {
        for (const ChatContentBlock &block : blocks) {
            if (block.type == QLatin1String("text") && block.hasSubType(QLatin1String(kind)) && block.contentId())
                return block.contentId();
        }
    }
    // With no match among the preferred kinds, the first block of any type that has an id is used.
    for (const ChatContentBlock &block : blocks) {
        if (block.contentId())
            return block.contentId();
    }
    return std::nullopt;
}

// The braces fill the members by position, so this order must match the struct. A field that is
// present but not a string throws.
ChatSourceItem ChatSourceItem::fromJson(const QCborMap &json)
{
    return {strictText(json.value(QLatin1String("title")), "title"),
            strictText(json.value(QLatin1String("description")), "description"),
            strictText(json.value(QLatin1String("source")), "source"),
            strictText(json.value(QLatin1String("link")), "link")};
}

QList<ChatSourceItem> ChatSourceItem::fromJsonList(const QCborValue &list)
{
    QList<ChatSourceItem> items;
    for (const QCborValue &entry : json::arrayOrEmpty(list)) {
        if (!entry.isMap())
            continue;
        ChatSourceItem item = fromJson(entry.toMap());
        // Entries without a visible title are dropped, and the title kept is untrimmed.
        // Non-objects are skipped above, but a wrongly typed field inside an entry still throws
        // and ends the whole list.
        if (!item.title.value_or(QString()).trimmed().isEmpty())
            items.append(std::move(item));
    }
    return items;
}

} // namespace vexo
