#include "models/chat_schedule_card.h"

#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QJsonDocument>

namespace vexo {

using namespace json;

namespace {

std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (isInteger(value))
        return value.toInteger();
    return parseIntegerText(textOrEmpty(value));
}

std::optional<QDateTime> cardTime(const QJsonValue &value)
{
    const auto ms = integerOf(value);
    if (!ms || *ms <= 0)
        return std::nullopt;
    return localTimeFromEpochMs(*ms);
}

ChatScheduleCardItem readItem(const QJsonObject &o)
{
    return ChatScheduleCardItem { textOrEmpty(o.value(QLatin1String("scheduleId"))),
        textOrEmpty(o.value(QLatin1String("scheduleRuleId"))),
        stringOrNone(o.value(QLatin1String("title"))).value_or(QString()), cardTime(o.value(QLatin1String("startTime"))),
        cardTime(o.value(QLatin1String("endTime"))) };
}

} // namespace

ChatScheduleCardStatus chatScheduleCardStatusFromCode(const QJsonValue &code)
{
    const auto n = integerOf(code);
    if (n && *n >= 1 && *n <= 7)
        return static_cast<ChatScheduleCardStatus>(*n - 1);
    return ChatScheduleCardStatus::notCreated;
}

std::optional<ChatScheduleCardData> ChatScheduleCardData::tryParse(const QString &text, const QJsonValue &extra)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue dataValue = document.object().value(QLatin1String("data"));
    if (!dataValue.isObject())
        return std::nullopt;
    const QJsonObject data = dataValue.toObject();

    QJsonObject extraObject;
    if (extra.isObject()) {
        const QJsonObject candidate = extra.toObject();
        if (!isAbsent(candidate.value(QLatin1String("status"))) || candidate.value(QLatin1String("selectIdList")).isArray())
            extraObject = candidate;
    }

    const QJsonValue list = data.value(QLatin1String("scheduleList"));
    if (!list.isArray())
        return std::nullopt;
    ChatScheduleCardData card;
    for (const QJsonValue &element : list.toArray()) {
        if (element.isObject())
            card.items.append(readItem(element.toObject()));
    }
    const QJsonValue extraStatus = extraObject.value(QLatin1String("status"));
    card.status = chatScheduleCardStatusFromCode(isAbsent(extraStatus) ? data.value(QLatin1String("status")) : extraStatus);
    for (const QJsonValue &id : arrayOrEmpty(extraObject.value(QLatin1String("selectIdList")))) {
        const QString text = textForm(id);
        if (!text.isEmpty())
            card.selectedIds.append(text);
    }
    return card;
}

bool ChatScheduleCardData::isConfirmed(const ChatScheduleCardItem &item) const
{
    if (status == ChatScheduleCardStatus::created || status == ChatScheduleCardStatus::updated
        || status == ChatScheduleCardStatus::completed)
        return true;
    return !item.scheduleRuleId.isEmpty() && selectedIds.contains(item.scheduleRuleId);
}

} // namespace vexo
