/*
 * Sends the user's decision on a chat schedule card to the server and reports the outcome.
 * submit() checks the session and ids, posts the request and unpacks the JSON envelope;
 * submitCardAction() calls it and turns the returned events into CBOR maps. The entry type derived
 * from the card status selects the request's action, the fallback error word and the response key
 * to read.
 */
#include "services/calendar/focus_card_service.h"

#include "network/http_json.h"

#include <QCborArray>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace vexo {

namespace {

// The numbers must stay in step with entryTypeFor(). The word serves as the error message when the
// server supplies none.
QString focusCardActionWord(int entryType)
{
    switch (entryType) {
    case 1:
        return QStringLiteral("modify");
    case 2:
        return QStringLiteral("delete");
    default:
        return QStringLiteral("create");
    }
}

FocusCardActionResult focusCardFailure(QString message)
{
    FocusCardActionResult result;
    result.errorMessage = std::move(message);
    return result;
}

} // namespace

FocusCardService::FocusCardService(HttpManager &http, SessionSource session)
    : m_http(http)
    , m_session(std::move(session))
{
}

int FocusCardService::entryTypeFor(ChatScheduleCardStatus status)
{
    if (status == ChatScheduleCardStatus::pendingUpdate)
        return 1;
    if (status == ChatScheduleCardStatus::pendingDelete)
        return 2;
    return 0;
}

QCoro::Task<FocusCardActionResult> FocusCardService::submit(QString conversationId, QString messageId,
                                                            QString contentId, QStringList scheduleIds,
                                                            QStringList scheduleRuleIds, ChatScheduleCardStatus status)
{
    // An unset session source is treated like a missing session.
    const std::optional<UserSession> session = m_session ? m_session() : std::nullopt;
    if (!session || !session->isValid())
        co_return focusCardFailure(kSessionExpired);
    if (conversationId.isEmpty() || messageId.isEmpty() || contentId.isEmpty() || scheduleIds.isEmpty()
        || scheduleRuleIds.isEmpty())
        co_return focusCardFailure(kIncomplete);
    const int entryType = entryTypeFor(status);
    const QJsonObject body{{"conversationId", conversationId},
                           {"messageId", messageId},
                           {"contentId", contentId},
                           {"idList", QJsonArray::fromStringList(scheduleIds)},
                           {"ruleIdList", QJsonArray::fromStringList(scheduleRuleIds)},
                           {"focusType", 0},
                           {"enterType", entryType}};
    QCoro::Task<HttpResult> request =
        HttpJson::post(m_http, kPath + QString::fromUtf8(QUrl::toPercentEncoding(session->userId)),
                       {.data = QJsonValue(body)});
    const HttpResult answer = co_await request;
    if (answer.error || !answer.response)
        co_return focusCardFailure(focusCardActionWord(entryType));
    const QJsonObject envelope = HttpJson::asMap(answer);
    // Both the HTTP status and the envelope must report success. A blank server message falls back
    // to the action word, so a refused delete with only spaces yields "delete".
    if (answer.response->statusCode != 200 || !HttpJson::isOk(envelope)) {
        const QString message = envelope.value(QStringLiteral("resMessage")).toVariant().toString().trimmed();
        co_return focusCardFailure(message.isEmpty() ? focusCardActionWord(entryType) : message);
    }
    FocusCardActionResult result;
    result.ok = true;
    const QJsonValue content = envelope.value(QStringLiteral("resContent"));
    // A create leaves changedEvents unset. For the other two, an absent key stores an undefined
    // value, which submitCardAction() skips as neither array nor map.
    if (content.isObject() && entryType != 0)
        result.changedEvents = content.toObject().value(entryType == 1 ? QStringLiteral("updateCalendarList")
                                                                       : QStringLiteral("deleteCalendarList"));
    co_return result;
}

QCoro::Task<ChatScheduleCardActionResult> FocusCardService::submitCardAction(QString contentId, QString conversationId,
                                                                             QStringList scheduleIds, QString messageId,
                                                                             QStringList scheduleRuleIds,
                                                                             ChatScheduleCardStatus status)
{
    // submit() takes conversationId, messageId, contentId, an order unlike this method's own; all
    // are QStrings, so a swap would compile unnoticed.
    const FocusCardActionResult submitted = co_await submit(conversationId, messageId, contentId, scheduleIds,
                                                            scheduleRuleIds, status);
    ChatScheduleCardActionResult result;
    result.success = submitted.ok;
    if (submitted.changedEvents) {
        const QCborValue events = QCborValue::fromJsonValue(*submitted.changedEvents);
        if (events.isArray()) {
            for (const QCborValue &event : events.toArray()) {
                // Non-map elements are dropped: an array of two objects and a null gives two
                // events. A lone object below counts as one.
                if (event.isMap())
                    result.changedCalendarEvents.append(event.toMap());
            }
        } else if (events.isMap()) {
            result.changedCalendarEvents.append(events.toMap());
        }
    }
    co_return result;
}

void FocusCardService::operateSystemCalendar(QList<QCborMap>, CalendarMode) {}

} // namespace vexo
