#pragma once

#include "services/calendar/calendar_service.h"
#include "services/calendar/system_calendar_operate_service.h"

#include <memory>

namespace vexo {

class S;

struct CalendarEntryDetailResult
{
    std::optional<CalendarSchedule> schedule;
    std::optional<QString> errorMessage;
};

// The text a failed create, update or delete shows: the validation message, else the service's
// text (none: the caller falls back to its own "save failed" or "delete failed").
[[nodiscard]] std::optional<QString> calendarActionLocalizedErrorMessage(const CalendarActionResult &result,
                                                                         const S &texts);

// What the schedule entry page and the composer ask of the server, and the hand-over of a saved or
// deleted schedule that is synced with the device calendar. One per page. UI thread.
class CalendarEntryActions
{
public:
    explicit CalendarEntryActions(std::shared_ptr<CalendarService> service,
                                  DesktopSystemCalendarBridge &bridge = DesktopSystemCalendarBridge::instance());

    QCoro::Task<CalendarActionResult> createSchedule(CalendarEntryDraft draft);
    QCoro::Task<CalendarActionResult> updateSchedule(CalendarEntryDraft draft, int modifyType, QString scheduleId,
                                                     QString scheduleRuleId);
    QCoro::Task<CalendarActionResult> deleteSchedule(int deleteType, QString scheduleId, QString scheduleRuleId);
    QCoro::Task<CalendarFocusDeepResult> fetchFocusDeep(QString scheduleId);
    QCoro::Task<CalendarScheduleResult> triggerAiSuggestion(QString scheduleId);
    QCoro::Task<CalendarLocationsResult> fetchRecentLocations();
    QCoro::Task<CalendarMeetingReferencesResult> fetchMeetingReferences();
    QCoro::Task<CalendarEntryDetailResult> loadScheduleDetail(QString scheduleId);
    QCoro::Task<CalendarAttachmentUploadResult> uploadScheduleAttachment(UploadService &uploads, QString contentType,
                                                                         QString fileName, QString localPath,
                                                                         qint64 size,
                                                                         std::function<void(double)> onProgress,
                                                                         CancelTokenPtr cancel);

    // After a successful update or delete: true when the device calendar took the change. A
    // schedule not synced, a change of one occurrence, and the deletion of one occurrence of a
    // repeating schedule are not handed over.
    QCoro::Task<bool> syncSystemCalendarAfterMutation(bool repeats, bool syncedWithSystemCalendar, bool wasUpdate,
                                                      QJsonValue resContent, int scope);

private:
    std::shared_ptr<CalendarService> m_service;
    SystemCalendarOperateService m_systemCalendar;
};

} // namespace vexo
