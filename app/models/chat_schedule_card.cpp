/*
 * Builds a schedule card from a block's JSON text and the extra value stored beside it. The text
 * supplies the items, while extra supplies the selected ids and may override the status. The
 * helpers take any value type because the text is read as wire values and extra as CBOR, and both
 * must follow the same rules.
 */
#include "models/chat_schedule_card.h"

#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"
#include "common/wire_tree.h"

namespace vexo {

using namespace json;

namespace {

std::optional<qint64> integerOf(const auto &value)
{
    if (isInteger(value))
        return value.toInteger();
    return parseIntegerText(textOrEmpty(value));
}

std::optional<QDateTime> cardTime(const auto &value)
{
    // Zero, negative and unreadable times all count as no time.
    const auto ms = integerOf(value);
    if (!ms || *ms <= 0)
        return std::nullopt;
    return localTimeFromEpochMs(*ms);
}

ChatScheduleCardItem readScheduleItem(const auto &o)
{
    return ChatScheduleCardItem { textOrEmpty(o.value(QLatin1String("scheduleId"))),
        textOrEmpty(o.value(QLatin1String("scheduleRuleId"))),
        stringOrNone(o.value(QLatin1String("title"))).value_or(QString()), cardTime(o.value(QLatin1String("startTime"))),
        cardTime(o.value(QLatin1String("endTime"))) };
}

ChatScheduleCardStatus statusFromCode(const auto &code)
{
    const auto n = integerOf(code);
    // Wire codes start at 1 and the enumerators at 0, so 3 becomes updated. The cast relies on the
    // enum's declared order, and the range test keeps it within the seven enumerators.
    if (n && *n >= 1 && *n <= 7)
        return static_cast<ChatScheduleCardStatus>(*n - 1);
    return ChatScheduleCardStatus::notCreated;
}

} // namespace

ChatScheduleCardStatus chatScheduleCardStatusFromCode(const QCborValue &code)
{
    return statusFromCode(code);
}

std::optional<ChatScheduleCardData> ChatScheduleCardData::tryParse(const QString &text, const QCborValue &extra)
{
    const auto document = json::WireTree::parse(text.toUtf8());
    if (!document)
        return std::nullopt;
    const json::WireValue data = document->root().value(QLatin1String("data"));
    if (!data.isMap())
        return std::nullopt;

    QCborMap extraObject;
    if (extra.isMap()) {
        const QCborMap candidate = extra.toMap();
        if (!isAbsent(candidate.value(QLatin1String("status"))) || candidate.value(QLatin1String("selectIdList")).isArray())
            extraObject = candidate;
    }

    const json::WireValue list = data.value(QLatin1String("scheduleList"));
    // A missing list means no card, whereas an empty list gives a card without items.
    if (!list.isArray())
        return std::nullopt;
    ChatScheduleCardData card;
    for (const json::WireValue element : list.elements()) {
        if (element.isMap())
            card.items.append(readScheduleItem(element));
    }
    const QCborValue extraStatus = extraObject.value(QLatin1String("status"));
    // A status present in extra wins even when its code is unknown: 9 there gives notCreated
    // although data says 2.
    card.status = isAbsent(extraStatus) ? statusFromCode(data.value(QLatin1String("status"))) : statusFromCode(extraStatus);
    for (const QCborValue &id : arrayOrEmpty(extraObject.value(QLatin1String("selectIdList")))) {
        // Ids are kept as text because isConfirmed compares them with the string scheduleRuleId.
        const QString text = textForm(id);
        if (!text.isEmpty())
            card.selectedIds.append(text);
    }
    return card;
}

bool ChatScheduleCardData::isConfirmed(const ChatScheduleCardItem &item) const
{
    // These statuses confirm every item of the card; under the others an item must be selected by
    // its rule id, and one without a rule id is never confirmed.
    if (status == ChatScheduleCardStatus::created || status == ChatScheduleCardStatus::updated
        || status == ChatScheduleCardStatus::completed)
        return true;
    return !item.scheduleRuleId.isEmpty() && selectedIds.contains(item.scheduleRuleId);
}

} // namespace vexo
