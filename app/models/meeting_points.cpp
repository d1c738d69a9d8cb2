#include "models/meeting_points.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QJsonDocument>

namespace vexo {

using namespace json;

MeetingPointsPrecheckResult MeetingPointsPrecheckResult::fromResponse(const QJsonValue &body)
{
    if (!body.isObject())
        return fail(QStringLiteral("invalid_response"));
    const QJsonObject envelope = body.toObject();
    const QJsonValue code = envelope.value(QLatin1String("resCode"));
    if (isAbsent(code) || textForm(code) != QLatin1String("OK")) {
        const QJsonValue message = envelope.value(QLatin1String("resMessage"));
        return fail(isAbsent(message) ? textFormOrNone(code) : textFormOrNone(message));
    }
    const QJsonValue content = envelope.value(QLatin1String("resContent"));
    if (!content.isObject())
        return fail(QStringLiteral("missing_resContent"));
    const QJsonObject object = content.toObject();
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

std::optional<PointsConsumptionCardData> PointsConsumptionCardData::fromCard(const QJsonObject &card)
{
    if (textOrEmpty(card.value(QLatin1String("name"))).trimmed() != QLatin1String("PointsConsumptionCard"))
        return std::nullopt;
    const QJsonValue data = card.value(QLatin1String("data"));
    if (!data.isObject())
        return PointsConsumptionCardData {};
    const QJsonObject o = data.toObject();
    return PointsConsumptionCardData { textOrEmpty(o.value(QLatin1String("type"))).trimmed(),
        textOrEmpty(o.value(QLatin1String("text"))), textOrEmpty(o.value(QLatin1String("amount"))) };
}

std::optional<PointsConsumptionCardData> PointsConsumptionCardData::tryParse(const QString &rawCard)
{
    if (rawCard.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(rawCard.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromCard(document.object());
}

} // namespace vexo
