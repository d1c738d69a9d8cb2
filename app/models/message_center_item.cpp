/*
 * Reads a notification from either tree form and writes it back as CBOR. Both fromJson overloads
 * go through one template, so the two sources follow the same field rules. markRead and
 * createdDateTime then work on the stored time texts.
 */
#include "models/message_center_item.h"

#include "common/json_date_time.h"
#include "common/json_read.h"

namespace vexo {

using namespace json;

namespace {

// The values are positional, so their order must stay that of the struct's fields.
template<typename Object>
MessageCenterItem readMessageCenterItem(const Object &json)
{
    const auto text = [&](Key key) { return textOrEmpty(at(json, key)); };
    const auto optional = [&](Key key) { return trimmedTextOrNone(at(json, key)); };
    return MessageCenterItem { text("messageId"), text("type"), text("title"), optional("body"), optional("relatedId"),
        optional("relatedTitle"), optional("landingPage"), text("createdAt"), optional("readAt") };
}

} // namespace

MessageCenterItem MessageCenterItem::fromJson(const QCborMap &json)
{
    return readMessageCenterItem(json);
}

MessageCenterItem MessageCenterItem::fromJson(const json::WireValue &json)
{
    return readMessageCenterItem(json);
}

// An optional field without a value gets no key at all, rather than a null or empty text.
QCborMap MessageCenterItem::toJson() const
{
    QCborMap json { { QStringLiteral("messageId"), messageId }, { QStringLiteral("type"), type },
        { QStringLiteral("title"), title } };
    const auto put = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            json.insert(QLatin1String(key), *value);
    };
    put("body", body);
    put("relatedId", relatedId);
    put("relatedTitle", relatedTitle);
    put("landingPage", landingPage);
    json.insert(QStringLiteral("createdAt"), createdAt);
    put("readAt", readAt);
    return json;
}

// An earlier read time is overwritten, and this record itself stays unchanged.
MessageCenterItem MessageCenterItem::markRead(const std::optional<QDateTime> &at) const
{
    MessageCenterItem copy = *this;
    // QDateTime keeps milliseconds only, so the microsecond digits never appear.
    copy.readAt = at.value_or(QDateTime::currentDateTime()).toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    return copy;
}

// The stored text keeps its spacing; only the copy handed to the parser is trimmed.
std::optional<QDateTime> MessageCenterItem::createdDateTime() const
{
    return parseServerTime(createdAt.trimmed());
}

} // namespace vexo
