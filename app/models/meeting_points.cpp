#include "models/meeting_points.h"

#include "common/json_read.h"
#include "common/json_wire.h"
#include "common/json_text_form.h"


namespace vexo {

using namespace json;

MeetingPointsPrecheckResult MeetingPointsPrecheckResult::fromResponse(const QCborValue &body)
{
    if (!body.isMap())
        return fail(QStringLiteral("invalid_response"));
    const QCborMap envelope = body.toMap();
    const QCborValue code = envelope.value(QLatin1String("resCode"));
    if (isAbsent(code) || textForm(code) != QLatin1String("OK")) {
        const QCborValue message = envelope.value(QLatin1String("resMessage"));
        return fail(isAbsent(message) ? textFormOrNone(code) : textFormOrNone(message));
    }
    const QCborValue content = envelope.value(QLatin1String("resContent"));
    if (!content.isMap())
        return fail(QStringLiteral("missing_resContent"));
    const QCborMap object = content.toMap();
    MeetingPointsPrecheckResult result;
    result.ok = true;
    result.allowed = isJsonTrue(object.value(QLatin1String("allowed")));
    result.accountLevel = textFormOrNone(object.value(QLatin1String("accountLevel")));
    return result;
}

MeetingPointsPrecheckResult MeetingPointsPrecheckResult::fail(std::optional<QString> reason)
{
    MeetingPointsPrecheckResult result;
    result.reason = std::move(reason);
    return result;
}

bool MeetingPointsPrecheckResult::isMissingUserId() const
{
    return reason && reason->trimmed() == QLatin1String("missing_userId");
}

bool MeetingPointsPrecheckResult::isNetworkFailure() const
{
    if (ok || isMissingUserId())
        return false;
    if (!reason || reason->trimmed().isEmpty())
        return true;
    return reason->trimmed() == QLatin1String("network");
}

bool MeetingPointsPrecheckResult::isFreeAccount() const
{
    return accountLevel && accountLevel->toUpper() == QLatin1String("FREE");
}

std::optional<PointsConsumptionCardData> PointsConsumptionCardData::fromCard(const QCborMap &card)
{
    if (textOrEmpty(card.value(QLatin1String("name"))).trimmed() != QLatin1String("PointsConsumptionCard"))
        return std::nullopt;
    const QCborValue data = card.value(QLatin1String("data"));
    if (!data.isMap())
        return PointsConsumptionCardData {};
    const QCborMap o = data.toMap();
    return PointsConsumptionCardData { textOrEmpty(o.value(QLatin1String("type"))).trimmed(),
        textOrEmpty(o.value(QLatin1String("text"))), textOrEmpty(o.value(QLatin1String("amount"))) };
}

std::optional<PointsConsumptionCardData> PointsConsumptionCardData::tryParse(const QString &rawCard)
{
    if (rawCard.trimmed().isEmpty())
        return std::nullopt;
    const auto document = json::parseWire(rawCard.toUtf8());
    if (!document || !document->isMap())
        return std::nullopt;
    return fromCard(document->toMap());
}

} // namespace vexo
