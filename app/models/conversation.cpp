/*
 * Reads sidebar conversations and message times from JSON and orders conversations by recent
 * activity. Both fromJson forms run the same template, so a CBOR map and a wire tree give the same
 * record. The differing time formats become epoch milliseconds on reading, where 0 stands for
 * unknown, and sorting and display rely on that.
 */
#include "models/conversation.h"

#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"

namespace vexo {

using namespace json;

namespace {

template<typename Value>
qint64 timestampMs(const Value &value)
{
    if (isAbsent(value))
        return 0;
    if (isNumber(value)) {
        if (isInteger(value)) {
            const qint64 n = value.toInteger();
            // Below ten billion a number counts as seconds: 1700000000 becomes 1700000000000,
            // which itself would pass unchanged. Zero and negatives also pass as they are.
            return n > 0 && n < 10'000'000'000LL ? n * 1000 : n;
        }
        return epochMsFromSecondsBelowTenBillion(value.toDouble()).value_or(0);
    }
    const QString text = textForm(value).trimmed();
    if (text.isEmpty())
        return 0;
    // Numbers are tried before dates, so a text of digits follows the same seconds rule as a real
    // number.
    if (const auto whole = parseIntegerText(text)) {
        const qint64 n = *whole;
        return n > 0 && n < 10'000'000'000LL ? n * 1000 : n;
    }
    if (const auto real = parseDecimalReal(text))
        return epochMsFromSecondsBelowTenBillion(*real).value_or(0); // non-finite reads as 0
    if (const auto time = parseServerTime(text))
        return epochMsFloor(*time);
    return 0;
}

template<typename Object>
Conversation readConversation(const Object &json)
{
    Conversation c;
    c.conversationId = textOrEmpty(json.value(QLatin1String("conversationId")));
    c.title = stringOrNone(json.value(QLatin1String("title"))).value_or(QString());
    c.isRead = isJsonTrue(json.value(QLatin1String("isRead")));
    c.createdAt = textOrEmpty(json.value(QLatin1String("createdAt")));
    c.updatedAtMs = timestampMs(json.value(QLatin1String("updatedAt")));
    c.researchStatus = stringOrNone(json.value(QLatin1String("researchStatus")));
    return c;
}

} // namespace

qint64 conversationTimestampMs(const QCborValue &value)
{
    return timestampMs(value);
}

qint64 conversationTimestampMs(const json::WireValue &value)
{
    return timestampMs(value);
}

Conversation Conversation::fromJson(const QCborMap &json)
{
    return readConversation(json);
}

Conversation Conversation::fromJson(const json::WireValue &json)
{
    return readConversation(json);
}

QCborMap Conversation::toJson() const
{
    QCborMap json {
        { QStringLiteral("conversationId"), conversationId },
        { QStringLiteral("title"), title },
        { QStringLiteral("isRead"), isRead },
        { QStringLiteral("createdAt"), createdAt },
    };
    // An unknown time is left out, and readConversation turns the missing field back into 0.
    if (updatedAtMs > 0)
        json.insert(QStringLiteral("updatedAt"), updatedAtMs);
    if (researchStatus)
        json.insert(QStringLiteral("researchStatus"), *researchStatus);
    return json;
}

Conversation Conversation::copyWith(const Changes &changes) const
{
    Conversation copy = *this;
    copy.isRead = changes.isRead.value_or(isRead);
    // Only none means keep: a present but empty title replaces the old one.
    copy.title = changes.title.value_or(title);
    copy.updatedAtMs = changes.updatedAtMs.value_or(updatedAtMs);
    return copy;
}

qint64 Conversation::sortTimestampMs() const
{
    if (updatedAtMs > 0)
        return updatedAtMs;
    // Without an update time the creation text is parsed on each call, so on each comparison of a
    // sort.
    if (const auto time = parseServerTime(createdAt.trimmed()))
        return epochMsFloor(*time);
    return 0;
}

std::optional<QDateTime> Conversation::activityDateTime() const
{
    const qint64 ms = sortTimestampMs();
    if (ms < 1)
        return std::nullopt;
    return localTimeFromEpochMs(ms);
}

bool Conversation::compareByRecentActivity(const Conversation &a, const Conversation &b)
{
    // The operands are swapped to put the newest first. Conversations without a readable time
    // count as 0 and so come after the dated ones.
    return b.sortTimestampMs() < a.sortTimestampMs();
}

MessageRole messageRoleFromText(const std::optional<QString> &role)
{
    // The match is exact: an absent role, or "Assistant" with a capital, gives user.
    return role == QStringLiteral("assistant") ? MessageRole::assistant : MessageRole::user;
}

QString wireWord(AttachmentType type)
{
    return type == AttachmentType::image ? QStringLiteral("image") : QStringLiteral("file");
}

std::optional<QDateTime> historyMessageTimestamp(const QCborMap &message)
{
    const QCborValue timestamp = message.value(QLatin1String("timestamp"));
    if (isNumber(timestamp)) {
        const qint64 whole = truncatedInteger(timestamp);
        // Zero, negatives and fractions such as 0.5, which truncates to 0, do not count as a time
        // and leave it to createdAt.
        if (whole > 0)
            return localTimeFromEpochMs(epochMsFromSecondsBelowOneTrillion(whole));
    }
    // A createdAt of the wrong type reads as absent rather than failing the page of messages.
    const QString createdAt = stringOrNone(message.value(QLatin1String("createdAt"))).value_or(QString()).trimmed();
    if (createdAt.isEmpty())
        return std::nullopt;
    return parseServerTime(createdAt);
}

} // namespace vexo
