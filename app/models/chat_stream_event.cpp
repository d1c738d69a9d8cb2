#include "models/chat_stream_event.h"

#include "common/json_read.h"
#include "common/utf8_text.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace vexo {

namespace {

std::optional<QString> optionalText(const json::WireValue &value, const char *key)
{
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        throw ChatRecordTypeError(QStringLiteral("%1 is not a string").arg(QLatin1String(key)));
    return value.toString();
}

ChatStreamEvent errorFrame(const QString &text, QByteArrayView data)
{
    ChatStreamEvent event = ChatStreamEvent::failure(text, ChatStreamFailureKind::server);
    const std::optional<json::WireTree> tree = json::WireTree::parse(data);
    if (!tree || !tree->root().isMap())
        return event;
    const json::WireValue root = tree->root();
    event.messageId = json::trimmedTextOrNone(root.value(json::Key("messageId")));
    event.userMessageId = json::trimmedTextOrNone(root.value(json::Key("userMessageId")));
    // A present key wins even when it trims to nothing.
    for (const json::Key key : {json::Key("error"), json::Key("resMessage"), json::Key("message")}) {
        const json::WireValue value = root.value(key);
        if (!json::isAbsent(value)) {
            event.text = ChatFrameText(json::trimmedText(value));
            return event;
        }
    }
    return event;
}

// The keys a content frame may carry, each read with one walk over the frame's fields instead of
// one search per key: a chunk frame holds a handful of fields and most of these keys are absent.
struct ContentFrameFields
{
    enum Name { conversationId, messageId, userMessageId, error, data, timestamp, finished, projectId, avatarId,
                conversationMode, researchConversationId, count };
    static constexpr std::array<std::string_view, count> kNames{
        "conversationId", "messageId", "userMessageId", "error", "data", "timestamp", "finished", "projectId",
        "avatarId", "conversationMode", "researchConversationId"};

    explicit ContentFrameFields(const json::WireValue &root)
    {
        for (const json::WireValue::Fields::Field &field : root.fields()) {
            if (const int name = of(std::string_view(field.key.data(), std::size_t(field.key.size()))); name < count)
                values[std::size_t(name)] = field.value;
        }
    }
    // The key's name, or count for a key of no interest. Told by length first: a chunk frame's own
    // keys ("type", "taskId", "content", "seq") rarely share one with these.
    [[nodiscard]] static constexpr int of(std::string_view key)
    {
        const auto one = [&](Name a) { return key == kNames[a] ? int(a) : int(count); };
        const auto either = [&](Name a, Name b) { return key == kNames[a] ? int(a) : one(b); };
        switch (key.size()) {
        case 4: return one(data);
        case 5: return one(error);
        case 8: return either(finished, avatarId);
        case 9: return key == kNames[messageId] ? int(messageId) : either(timestamp, projectId);
        case 13: return one(userMessageId);
        case 14: return one(conversationId);
        case 16: return one(conversationMode);
        case 22: return one(researchConversationId);
        default: return count;
        }
    }
    [[nodiscard]] const json::WireValue &operator[](Name name) const { return values[std::size_t(name)]; }

    std::array<json::WireValue, count> values;
};

// Every key is told by the switch above.
static_assert([] {
    for (int name = 0; name < ContentFrameFields::count; ++name) {
        if (ContentFrameFields::of(ContentFrameFields::kNames[std::size_t(name)]) != name)
            return false;
    }
    return true;
}());

// The frame's bytes in room, followed by the zeroed room simdjson may read past a document's end, so that it
// parses them where they lie instead of copying them again; the same array then keeps the event's text. An
// array no event holds any more is written over, without allocating another.
void copyPadded(QByteArrayView data, QByteArray &room)
{
    constexpr qsizetype kPadding = qsizetype(simdjson::SIMDJSON_PADDING);
    if (room.isDetached())
        room.resize(data.size() + kPadding);
    else
        room = QByteArray(data.size() + kPadding, Qt::Uninitialized);
    if (!data.isEmpty())
        std::memcpy(room.data(), data.data(), std::size_t(data.size()));
    std::memset(room.data() + data.size(), 0, std::size_t(kPadding));
    // Shrinking an array no one shares keeps its room: the padding stays allocated and zeroed behind the text.
    room.truncate(data.size());
}

// A chunk frame carries only scalar keys: it is read straight from the parser's document, without
// building a tree it would let go at once. Anything else (content items, an error, a key of an
// unexpected type, text the parser refuses) takes the full reading below, which decides and words it.
// Fills the caller's event, which is discarded when this returns false. padded comes from copyPadded.
bool readPlainContentFrame(const QByteArray &padded, ChatStreamEvent &event)
{
    thread_local simdjson::dom::parser parser;
    simdjson::dom::object root;
    if (parser.parse(padded.constData(), std::size_t(padded.size()), false).get(root) != simdjson::SUCCESS)
        return false;
    using F = ContentFrameFields;
    std::array<simdjson::dom::element, F::count> values;
    std::uint32_t present = 0;
    for (const simdjson::dom::key_value_pair field : root) {
        if (const int name = F::of(field.key); name < F::count) {
            values[std::size_t(name)] = field.value;
            present |= 1u << name;
        }
    }
    const auto has = [&](F::Name name) { return (present & (1u << name)) && !values[name].is_null(); };
    if (has(F::data) || has(F::error))
        return false;
    // A chunk frame names none of the ids: the common case passes them by with one test.
    using Id = std::pair<F::Name, std::optional<QString> ChatStreamEvent::*>;
    static constexpr std::array<Id, 7> kIds{
        Id{F::conversationId, &ChatStreamEvent::conversationId}, Id{F::messageId, &ChatStreamEvent::messageId},
        Id{F::userMessageId, &ChatStreamEvent::userMessageId}, Id{F::projectId, &ChatStreamEvent::projectId},
        Id{F::avatarId, &ChatStreamEvent::avatarId}, Id{F::conversationMode, &ChatStreamEvent::conversationMode},
        Id{F::researchConversationId, &ChatStreamEvent::researchConversationId}};
    constexpr std::uint32_t kIdMask = [] {
        std::uint32_t mask = 0;
        for (const Id &id : kIds)
            mask |= 1u << id.first;
        return mask;
    }();
    if (present & kIdMask) {
        for (const auto &[name, member] : kIds) {
            if (!has(name))
                continue;
            std::string_view value;
            if (values[name].get_string().get(value) != simdjson::SUCCESS)
                return false;
            event.*member = QString::fromUtf8(value.data(), qsizetype(value.size()));
        }
    }
    if (has(F::timestamp)) {
        int64_t timestamp = 0;
        if (!values[F::timestamp].is_int64() || values[F::timestamp].get_int64().get(timestamp) != simdjson::SUCCESS)
            return false;
        event.timestamp = qint64(timestamp);
    }
    if (has(F::finished)) {
        bool finished = false;
        if (values[F::finished].get_bool().get(finished) != simdjson::SUCCESS)
            return false;
        event.finished = finished;
    }
    return true;
}

ChatStreamEvent contentFrame(const QString &eventName, const QByteArray &data)
{
    QString parseError;
    const std::optional<json::WireTree> tree = json::WireTree::parse(data, &parseError);
    if (!tree)
        throw ChatRecordTypeError(parseError.isEmpty() ? QStringLiteral("not JSON") : parseError);
    const json::WireValue root = tree->root();
    if (!root.isMap())
        throw ChatRecordTypeError(QStringLiteral("frame is not a map"));
    using F = ContentFrameFields;
    const F fields(root);

    ChatStreamEvent event;
    event.event = eventName;
    event.conversationId = optionalText(fields[F::conversationId], "conversationId");
    event.messageId = optionalText(fields[F::messageId], "messageId");
    event.userMessageId = optionalText(fields[F::userMessageId], "userMessageId");
    if (const QString error = json::trimmedText(fields[F::error]); !error.isEmpty()) {
        event.event = QStringLiteral("error");
        event.text = ChatFrameText(error);
        event.failureKind = ChatStreamFailureKind::server;
        return event;
    }
    const json::WireValue &items = fields[F::data];
    if (!json::isAbsent(items)) {
        if (!items.isArray())
            throw ChatRecordTypeError(QStringLiteral("data is not a list"));
        for (const json::WireValue item : items.elements()) {
            if (!item.isMap())
                throw ChatRecordTypeError(QStringLiteral("data element is not a map"));
            event.items.append(ChatContentItem::fromJson(item));
        }
    }
    const json::WireValue &timestamp = fields[F::timestamp];
    if (!json::isAbsent(timestamp)) {
        if (!timestamp.isInteger())
            throw ChatRecordTypeError(QStringLiteral("timestamp is not a whole number"));
        event.timestamp = timestamp.toInteger();
    }
    const json::WireValue &finished = fields[F::finished];
    if (!json::isAbsent(finished)) {
        if (!finished.isBool())
            throw ChatRecordTypeError(QStringLiteral("finished is not a bool"));
        event.finished = finished.isTrue();
    }
    event.projectId = optionalText(fields[F::projectId], "projectId");
    event.avatarId = optionalText(fields[F::avatarId], "avatarId");
    event.conversationMode = optionalText(fields[F::conversationMode], "conversationMode");
    event.researchConversationId = optionalText(fields[F::researchConversationId], "researchConversationId");
    event.text = ChatFrameText::fromUtf8(data);
    return event;
}

// One event, returned by every path, so that the common one builds it in the caller's place.
ChatStreamEvent contentFrameOrFailure(const QString &eventName, QByteArrayView data, QByteArray &room)
{
    ChatStreamEvent event;
    QByteArray bytes;
    // Larger frames carry content items anyway; the parser's buffers stay small.
    if (data.size() <= kChatPlainFrameLimit) {
        copyPadded(data, room);
        if (readPlainContentFrame(room, event)) {
            event.event = eventName;
            event.text = ChatFrameText::fromUtf8(room);
            return event;
        }
        bytes = room;
    } else {
        bytes = data.toByteArray();
    }
    try {
        event = contentFrame(eventName, bytes);
    } catch (const std::exception &error) {
        event = ChatStreamEvent::failure(QStringLiteral("Parse error: ") + QString::fromUtf8(error.what())
                                             + QStringLiteral(" — data: ") + textFromUtf8(data),
                                         ChatStreamFailureKind::parse);
    }
    return event;
}

// How a frame is read, told by its event name: by length and first letter before any comparison, since
// nearly every frame is a content frame whose name is none of these.
enum class FrameReading { asText, progress, error, content };

FrameReading readingOf(const QString &eventName)
{
    const auto is = [&](QLatin1StringView name) {
        return eventName.front() == QLatin1Char(name.front()) && eventName == name;
    };
    switch (eventName.size()) {
    case 4: return is(QLatin1StringView("ping")) ? FrameReading::asText : FrameReading::content;
    case 5: return is(QLatin1StringView("error")) ? FrameReading::error : FrameReading::content;
    case 7: return is(QLatin1StringView("loading")) ? FrameReading::asText : FrameReading::content;
    case 8: return is(QLatin1StringView("progress")) ? FrameReading::progress : FrameReading::content;
    case 9: return is(QLatin1StringView("agentType")) ? FrameReading::asText : FrameReading::content;
    default: return FrameReading::content;
    }
}

ChatStreamEvent readFrame(const QString &eventName, QByteArrayView data, QByteArray &room)
{
    switch (readingOf(eventName)) {
    case FrameReading::asText: {
        ChatStreamEvent event;
        event.event = eventName;
        event.text = ChatFrameText::fromUtf8(data.toByteArray());
        return event;
    }
    case FrameReading::progress: {
        ChatStreamEvent event;
        event.event = eventName;
        const QString text = textFromUtf8(data);
        ChatContentItem item;
        item.subType = QStringLiteral("progress");
        item.text = text;
        event.text = ChatFrameText(text);
        event.items.append(item);
        return event;
    }
    case FrameReading::error:
        return errorFrame(textFromUtf8(data), data);
    case FrameReading::content:
        break;
    }
    return contentFrameOrFailure(eventName, data, room);
}

} // namespace

QString logName(ChatStreamFailureKind kind)
{
    switch (kind) {
    case ChatStreamFailureKind::server:
        return QStringLiteral("ChatStreamFailureKind.server");
    case ChatStreamFailureKind::transport:
        return QStringLiteral("ChatStreamFailureKind.transport");
    case ChatStreamFailureKind::parse:
        return QStringLiteral("ChatStreamFailureKind.parse");
    case ChatStreamFailureKind::cancelled:
        break;
    }
    return QStringLiteral("ChatStreamFailureKind.cancelled");
}

QString wireName(ChatReplyRetryStrategy strategy)
{
    switch (strategy) {
    case ChatReplyRetryStrategy::rechat:
        return QStringLiteral("rechat");
    case ChatReplyRetryStrategy::recover:
        return QStringLiteral("recover");
    case ChatReplyRetryStrategy::resend:
        break;
    }
    return QStringLiteral("resend");
}

QString logName(ChatReplyRetryStrategy strategy)
{
    return QStringLiteral("ChatReplyRetryStrategy.") + wireName(strategy);
}

std::optional<ChatReplyRetryStrategy> retryStrategyFromName(const QString &name)
{
    for (const ChatReplyRetryStrategy s :
         {ChatReplyRetryStrategy::rechat, ChatReplyRetryStrategy::recover, ChatReplyRetryStrategy::resend}) {
        if (wireName(s) == name)
            return s;
    }
    return std::nullopt;
}

QString wireName(AssistantMessageFeedback feedback)
{
    switch (feedback) {
    case AssistantMessageFeedback::like:
        return QStringLiteral("like");
    case AssistantMessageFeedback::dislike:
        return QStringLiteral("dislike");
    case AssistantMessageFeedback::none:
        break;
    }
    return QStringLiteral("cancel");
}

ChatStreamEvent ChatStreamEvent::failure(const QString &text, ChatStreamFailureKind kind)
{
    ChatStreamEvent event;
    event.event = QStringLiteral("error");
    event.text = ChatFrameText(text);
    event.failureKind = kind;
    return event;
}

ChatFrameText ChatFrameText::fromUtf8(QByteArray utf8)
{
    ChatFrameText text;
    text.m_utf8 = std::move(utf8);
    return text;
}

QString ChatFrameText::toString() const
{
    return m_utf8.isNull() ? m_text : textFromUtf8(m_utf8);
}

const QString &ChatStreamEventName::of(std::optional<QByteArrayView> event)
{
    const QByteArrayView bytes = event.value_or(QByteArrayView("message"));
    // Compared in place: the name is a handful of bytes, and the same in nearly every frame.
    if (bytes.size() != m_bytes.size()
        || std::memcmp(bytes.data(), m_bytes.constData(), std::size_t(bytes.size())) != 0) {
        m_bytes = bytes.toByteArray();
        m_name = textFromUtf8(bytes).trimmed();
    }
    return m_name;
}

ChatStreamEvent parseChatStreamFrame(const QString &eventName, QByteArrayView data)
{
    QByteArray room;
    return readFrame(eventName, data, room);
}

ChatStreamEvent ChatStreamReader::read(std::optional<QByteArrayView> event, QByteArrayView data)
{
    return readFrame(m_eventName.of(event), data, m_room);
}

} // namespace vexo
