#pragma once

#include "models/chat_schedule_card.h"
#include "services/auth/user_session.h"
#include "services/chat/chat_session_host.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class HttpManager;

struct FocusCardActionResult
{
    bool ok = false;
    std::optional<QString> errorMessage;
    // The answer's "updateCalendarList" (a change) or "deleteCalendarList" (a deletion); none
    // for a creation.
    std::optional<QJsonValue> changedEvents;
};

// Confirms the schedule cards of chat answers on the server's focus-card endpoint, which makes
// the proposed change itself. It is the chat session's schedule-card actions: this platform has
// no device-calendar bridge, so the changed events the server lists are not mirrored anywhere.
// UI thread (the HTTP client's).
class FocusCardService : public ChatScheduleCardActions
{
public:
    using SessionSource = std::function<std::optional<UserSession>()>;

    static inline const QString kPath = QStringLiteral("/quarnasst-focus/api/v1/focus/card/");
    static inline const QString kSessionExpired = QStringLiteral("登录状态已失效");
    static inline const QString kIncomplete = QStringLiteral("参数不完整");

    FocusCardService(HttpManager &http, SessionSource session);

    // Never throws; nothing is sent without a session or with an empty id.
    QCoro::Task<FocusCardActionResult> submit(QString conversationId, QString messageId, QString contentId,
                                              QStringList scheduleIds, QStringList scheduleRuleIds,
                                              ChatScheduleCardStatus status);

    // 1 for a change, 2 for a deletion, 0 (a creation) for every other status.
    [[nodiscard]] static int entryTypeFor(ChatScheduleCardStatus status);

    QCoro::Task<ChatScheduleCardActionResult> submitCardAction(QString contentId, QString conversationId,
                                                                QStringList scheduleIds, QString messageId,
                                                                QStringList scheduleRuleIds,
                                                                ChatScheduleCardStatus status) override;
    void operateSystemCalendar(QList<QCborMap> events, CalendarMode mode) override;

private:
    HttpManager &m_http;
    SessionSource m_session;
};

} // namespace vexo
