/*
 * Reads two points answers: the pre-check envelope and the consumption card. For the pre-check,
 * each envelope fault becomes a result with a reason, and the is... methods later classify that
 * reason by its text, so the words set here and those compared there must agree. For a card,
 * tryParse turns raw text into a tree and hands its root to fromCard, which shares one reader with
 * the CBOR overload.
 */
#include "models/meeting_points.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "common/wire_tree.h"

namespace vexo {

using namespace json;

namespace {

MeetingPointsPrecheckResult readPrecheck(const auto &body)
{
    if (!body.isMap())
        return MeetingPointsPrecheckResult::fail(QStringLiteral("invalid_response"));
    const auto envelope = objectOrEmpty(body);
    const auto code = envelope.value(QLatin1String("resCode"));
    // The code is compared without trimming or case folding, so "ok" is a failure.
    if (isAbsent(code) || textForm(code) != QLatin1String("OK")) {
        const auto message = envelope.value(QLatin1String("resMessage"));
        // The server's message is preferred as the reason, and the code stands in when there is
        // none.
        return MeetingPointsPrecheckResult::fail(isAbsent(message) ? textFormOrNone(code) : textFormOrNone(message));
    }
    const auto content = envelope.value(QLatin1String("resContent"));
    if (!content.isMap())
        return MeetingPointsPrecheckResult::fail(QStringLiteral("missing_resContent"));
    const auto object = objectOrEmpty(content);
    MeetingPointsPrecheckResult result;
    // ok only says that the envelope was good; permission is in allowed. On this path allowed is
    // set to true or false, while a failed result leaves it empty.
    result.ok = true;
    result.allowed = isJsonTrue(object.value(QLatin1String("allowed")));
    result.accountLevel = textFormOrNone(object.value(QLatin1String("accountLevel")));
    return result;
}

std::optional<PointsConsumptionCardData> readCard(const auto &card)
{
    if (textOrEmpty(card.value(QLatin1String("name"))).trimmed() != QLatin1String("PointsConsumptionCard"))
        return std::nullopt;
    const auto data = card.value(QLatin1String("data"));
    // A card with the right name but no data map still counts as a card, with three empty texts,
    // so hasText() is false for it.
    if (!data.isMap())
        return PointsConsumptionCardData {};
    const auto o = objectOrEmpty(data);
    return PointsConsumptionCardData { textOrEmpty(o.value(QLatin1String("type"))).trimmed(),
        textOrEmpty(o.value(QLatin1String("text"))), textOrEmpty(o.value(QLatin1String("amount"))) };
}

} // namespace

MeetingPointsPrecheckResult MeetingPointsPrecheckResult::fromResponse(const QCborValue &body)
{
    return readPrecheck(body);
}

MeetingPointsPrecheckResult MeetingPointsPrecheckResult::fromResponse(const json::WireValue &body)
{
    return readPrecheck(body);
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
    // A failure without a usable reason counts as a network failure, so fail() with no argument
    // gives true here, whereas "invalid_response" gives false.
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
    return readCard(card);
}

std::optional<PointsConsumptionCardData> PointsConsumptionCardData::fromCard(const json::WireValue &card)
{
    return readCard(card);
}

std::optional<PointsConsumptionCardData> PointsConsumptionCardData::tryParse(const QString &rawCard)
{
    if (rawCard.trimmed().isEmpty())
        return std::nullopt;
    const auto document = json::WireTree::parse(rawCard.toUtf8());
    if (!document || !document->root().isMap())
        return std::nullopt;
    return fromCard(document->root());
}

} // namespace vexo
