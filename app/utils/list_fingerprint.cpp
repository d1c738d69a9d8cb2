/*
 * Compares old and new data field by field to tell whether anything that counts has changed. The
 * two list comparisons go position by position, so a reordering counts as a difference, while the
 * processing queue is matched by meeting id and ignores order. The deepJsonEquals overloads walk
 * two decoded trees in parallel and recurse into arrays and maps. Both settle numbers first
 * through the shared numbersEqual template.
 */
#include "utils/list_fingerprint.h"

#include "common/json_text_form.h"

#include <QHash>
#include <QCborArray>
#include <QCborMap>

namespace vexo {

bool meetingListFingerprintEquals(const QList<MeetingListItem> &a, const QList<MeetingListItem> &b)
{
    // Copies of a QList share their data until one is modified, so equal pointers and sizes settle
    // the matter without reading an item.
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const MeetingListItem &x = a[i];
        const MeetingListItem &y = b[i];
        if (x.meetingId != y.meetingId || x.title != y.title || x.summaryStatus != y.summaryStatus
            || x.status != y.status || x.startTime != y.startTime || x.endTime != y.endTime
            || x.totalDuration != y.totalDuration || x.createdAt != y.createdAt
            || x.classification != y.classification || x.recordingDeviceType != y.recordingDeviceType
            || x.topicTags != y.topicTags)
            return false;
    }
    return true;
}

bool processingQueueFingerprintChanged(const std::optional<QList<MeetingListItem>> &previous,
                                       const QList<MeetingListItem> &next)
{
    // With no earlier list there is nothing to compare against, which counts as unchanged.
    if (!previous)
        return false;
    const auto index = [](const QList<MeetingListItem> &items) {
        // The index holds pointers into the caller's lists, which must stay unmodified while it is
        // in use. If an id occurs twice, the later item replaces the earlier one.
        QHash<QString, const MeetingListItem *> byId;
        for (const MeetingListItem &item : items)
            byId.insert(item.meetingId, &item);
        return byId;
    };
    const auto before = index(*previous);
    const auto after = index(next);
    if (before.size() != after.size())
        return true;
    // The counts of distinct ids are equal here, so finding every new id in the old index also
    // proves that no old id has gone.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.constEnd() || (*old)->status != it.value()->status
            || (*old)->summaryStatus != it.value()->summaryStatus)
            return true;
    }
    return false;
}

namespace {

// Numbers compare by value (1 equals 1.0) and never equal anything else; none when neither is a number.
template<typename Value>
std::optional<bool> numbersEqual(const Value &a, const Value &b)
{
    const bool aNumber = json::isNumber(a);
    const bool bNumber = json::isNumber(b);
    if (!aNumber && !bNumber)
        return std::nullopt;
    if (!aNumber || !bNumber)
        return false;
    // A double is exact for integers only up to 2^53: 9007199254740992 and 9007199254740993 would
    // compare equal as doubles, so two integers stay integers.
    if (a.isInteger() && b.isInteger())
        return a.toInteger() == b.toInteger();
    return a.toDouble() == b.toDouble();
}

} // namespace

bool deepJsonEquals(const QCborValue &a, const QCborValue &b)
{
    // This must come before the type check, because 1 and 1.0 have different types and would be
    // rejected there.
    if (const std::optional<bool> numbers = numbersEqual(a, b))
        return *numbers;
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        const QCborArray x = a.toArray();
        const QCborArray y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!deepJsonEquals(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.isMap()) {
        const QCborMap x = a.toMap();
        const QCborMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        // The sizes match, so looking up each key of x in y is enough; a second pass from y to x
        // would find nothing new.
        for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
            const auto other = y.constFind(it.key());
            if (other == y.constEnd() || !deepJsonEquals(it.value(), other.value()))
                return false;
        }
        return true;
    }
    return a == b;
}

bool deepJsonEquals(const json::WireValue &a, const json::WireValue &b)
{
    if (const std::optional<bool> numbers = numbersEqual(a, b))
        return *numbers;
    if (a.kind() != b.kind())
        return false;
    if (a.isString()) {
        const QUtf8StringView x = a.utf8();
        const QUtf8StringView y = b.utf8();
        // Compares the raw UTF-8 bytes, so no QString is built and the match is exact, case
        // included.
        return QByteArrayView(x.data(), x.size()) == QByteArrayView(y.data(), y.size());
    }
    if (a.isArray()) {
        if (a.size() != b.size())
            return false;
        const json::WireValue::Elements x = a.elements();
        const json::WireValue::Elements y = b.elements();
        // The equal sizes checked above keep j in range while i alone is tested.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (!deepJsonEquals(*i, *j))
                return false;
        return true;
    }
    if (a.isMap()) {
        // Fields name each key once, with its last value, as a lookup answers it.
        const json::WireValue::Fields x = a.fields();
        // By that rule {"a":1,"a":2} counts as one field and equals {"a":2}.
        if (x.size() != b.fields().size())
            return false;
        for (const json::WireValue::Fields::Field &field : x) {
            const json::WireValue other = b.value(field.key);
            // An undefined answer counts as a missing key, so {"a":null} and {"b":null} differ
            // although their sizes agree.
            if (other.isUndefined() || !deepJsonEquals(field.value, other))
                return false;
        }
        return true;
    }
    return true; // null, true, false or undefined on both sides
}

bool messageCenterListFingerprintEquals(const QList<MessageCenterItem> &a, const QList<MessageCenterItem> &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const MessageCenterItem &x = a[i];
        const MessageCenterItem &y = b[i];
        // readAt takes part, so an item that has just been read makes the lists differ.
        if (x.messageId != y.messageId || x.type != y.type || x.title != y.title || x.body != y.body
            || x.createdAt != y.createdAt || x.readAt != y.readAt || x.relatedId != y.relatedId
            || x.landingPage != y.landingPage)
            return false;
    }
    return true;
}

} // namespace vexo
