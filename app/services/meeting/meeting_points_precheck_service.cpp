/*
 * Asks the server whether a user may start a meeting recording and turns the answer into the next
 * step of the entry flow. precheck() sends the request and folds each failure into an unsuccessful
 * result, meetingEntryPointsDecision() maps that result to one of the decisions, and the last
 * function logs both together.
 */
#include "services/meeting/meeting_points_precheck_service.h"

#include "network/http_json.h"

#include <QDebug>
#include <QJsonDocument>

namespace vexo {

// The id is taken by value because the coroutine may be suspended; a reference could outlive the
// caller's string.
QCoro::Task<MeetingPointsPrecheckResult> MeetingPointsPrecheckService::precheck(QString userId)
{
    const QString id = userId.trimmed();
    // A blank id sends no request, and its reason text tells this case from a failed request,
    // which has none.
    if (id.isEmpty()) {
        qInfo().noquote() << "[POINTS] precheck skipped: missing_userId abilityCode=" + kAbilityCode;
        co_return MeetingPointsPrecheckResult::fail(QStringLiteral("missing_userId"));
    }
    const QJsonObject body{{QStringLiteral("userId"), id}, {QStringLiteral("abilityCode"), kAbilityCode}};
    qInfo().noquote() << "[POINTS] precheck req=" + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto resultTask = HttpJson::post(m_http, kPath, {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    // Either an error or a missing response ends here, so the response can be dereferenced below.
    if (result.error || !result.response) {
        qWarning().noquote() << "[POINTS] precheck failed: " +
                                    (result.error ? result.error->describe() : QStringLiteral("no answer"));
        co_return MeetingPointsPrecheckResult::fail();
    }
    qInfo().noquote() << "[POINTS] precheck res=" + QString::fromUtf8(result.response->rawBody);
    co_return MeetingPointsPrecheckResult::fromResponse(HttpJson::wireEnvelope(result).body.toCbor());
}

// The order decides: a failed check must not look like a refusal, and an allowed free account must
// pass before its level is looked at. An answer without the allowed field counts as not allowed.
MeetingEntryPointsDecision meetingEntryPointsDecision(const MeetingPointsPrecheckResult &result)
{
    if (!result.ok)
        return MeetingEntryPointsDecision::abortPrecheckFailed;
    if (result.allowed.value_or(false))
        return MeetingEntryPointsDecision::proceedToPermission;
    if (result.isFreeAccount())
        return MeetingEntryPointsDecision::showSubscriptionRequired;
    return MeetingEntryPointsDecision::showCreditsInsufficient;
}

QString meetingEntryPointsDecisionName(MeetingEntryPointsDecision decision)
{
    // Without a default branch, compilers can warn when a new decision has no name here.
    switch (decision) {
    case MeetingEntryPointsDecision::proceedToPermission:
        return QStringLiteral("MeetingEntryPointsDecision.proceedToPermission");
    case MeetingEntryPointsDecision::abortPrecheckFailed:
        return QStringLiteral("MeetingEntryPointsDecision.abortPrecheckFailed");
    case MeetingEntryPointsDecision::showSubscriptionRequired:
        return QStringLiteral("MeetingEntryPointsDecision.showSubscriptionRequired");
    case MeetingEntryPointsDecision::showCreditsInsufficient:
        return QStringLiteral("MeetingEntryPointsDecision.showCreditsInsufficient");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

void logMeetingEntryPointsDecision(MeetingEntryPointsDecision decision, const MeetingPointsPrecheckResult &precheck)
{
    // One arg() call fills all the places at once, so a "%1" inside the server's message is
    // printed as it is. A missing allowed field is logged as false, a missing level or reason as
    // empty text.
    qInfo().noquote() << QStringLiteral("[POINTS] decision=%1 success=%2 allowed=%3 level=%4 message=%5")
                             .arg(meetingEntryPointsDecisionName(decision),
                                  precheck.ok ? QStringLiteral("true") : QStringLiteral("false"),
                                  precheck.allowed.value_or(false) ? QStringLiteral("true") : QStringLiteral("false"),
                                  precheck.accountLevel.value_or(QString()), precheck.reason.value_or(QString()));
}

} // namespace vexo
