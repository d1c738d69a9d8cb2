/*
 * Forwards the requests of the schedule pages to CalendarService and decides whether a change is
 * passed on to the device calendar. The forwarding methods copy the shared service pointer into
 * the coroutine before waiting, so the service outlives the wait even if this object does not.
 * After an update or delete has succeeded, the caller runs syncSystemCalendarAfterMutation as a
 * separate step with the content the server answered.
 */
#include "services/calendar/calendar_entry_actions.h"

#include "generated/l10n.h"
#include "utils/display_format.h"

namespace vexo {

std::optional<QString> calendarActionLocalizedErrorMessage(const CalendarActionResult &result, const S &texts)
{
    // The validation error goes first: a draft refused by the service carries no errorMessage, so
    // its text has to be made here in the user's language.
    if (result.validationError)
        return calendarEntryValidationMessage(texts, result.validationError);
    return result.errorMessage;
}

CalendarEntryActions::CalendarEntryActions(std::shared_ptr<CalendarService> service, DesktopSystemCalendarBridge &bridge)
    : m_service(std::move(service))
    , m_systemCalendar(bridge)
{
}

// The draft is taken by value and moved on, so the caller's own draft may change or vanish while
// the request runs.
QCoro::Task<CalendarActionResult> CalendarEntryActions::createSchedule(CalendarEntryDraft draft)
{
    const std::shared_ptr<CalendarService> service = m_service;
    co_return co_await service->createSchedule(std::move(draft));
}

QCoro::Task<CalendarActionResult> CalendarEntryActions::updateSchedule(CalendarEntryDraft draft, int modifyType,
                                                                       QString scheduleId, QString scheduleRuleId)
{
    const std::shared_ptr<CalendarService> service = m_service;
    co_return co_await service->updateSchedule(std::move(draft), modifyType, std::move(scheduleId),
                                               std::move(scheduleRuleId));
}

QCoro::Task<CalendarActionResult> CalendarEntryActions::deleteSchedule(int deleteType, QString scheduleId,
                                                                       QString scheduleRuleId)
{
    const std::shared_ptr<CalendarService> service = m_service;
    co_return co_await service->deleteSchedule(deleteType, std::move(scheduleId), std::move(scheduleRuleId));
}

QCoro::Task<CalendarFocusDeepResult> CalendarEntryActions::fetchFocusDeep(QString scheduleId)
{
    const std::shared_ptr<CalendarService> service = m_service;
    co_return co_await service->fetchFocusDeep(std::move(scheduleId));
}

QCoro::Task<CalendarScheduleResult> CalendarEntryActions::triggerAiSuggestion(QString scheduleId)
{
    const std::shared_ptr<CalendarService> service = m_service;
    co_return co_await service->triggerAiSuggestion(std::move(scheduleId));
}

QCoro::Task<CalendarLocationsResult> CalendarEntryActions::fetchRecentLocations()
{
    const std::shared_ptr<CalendarService> service = m_service;
    co_return co_await service->fetchRecentLocations();
}

QCoro::Task<CalendarMeetingReferencesResult> CalendarEntryActions::fetchMeetingReferences()
{
    const std::shared_ptr<CalendarService> service = m_service;
    co_return co_await service->fetchMeetingReferences();
}

QCoro::Task<CalendarEntryDetailResult> CalendarEntryActions::loadScheduleDetail(QString scheduleId)
{
    const std::shared_ptr<CalendarService> service = m_service;
    const CalendarScheduleResult result = co_await service->fetchScheduleDetail(std::move(scheduleId));
    // Only the schedule and the error text are passed on; a failed load arrives with no schedule
    // and the service's text.
    co_return CalendarEntryDetailResult{result.schedule, result.errorMessage};
}

QCoro::Task<bool> CalendarEntryActions::syncSystemCalendarAfterMutation(bool repeats, bool syncedWithSystemCalendar,
                                                                        bool wasUpdate, QJsonValue resContent,
                                                                        int scope)
{
    if (!syncedWithSystemCalendar)
        co_return false;
    // For updates the scope alone decides, whether or not the schedule repeats.
    if (wasUpdate && scope == CalendarService::kScopeThisOnly)
        co_return false;
    // Deletions also look at repeats: with kScopeThisOnly a single schedule is still handed over,
    // since nothing of it remains, while one occurrence of a series ends here with false.
    if (!wasUpdate && repeats && scope == CalendarService::kScopeThisOnly)
        co_return false;
    const SystemCalendarOperateResult result = co_await m_systemCalendar.operate(std::move(resContent), wasUpdate);
    // False covers both "not handed over" and "handed over but not accepted"; the caller cannot
    // tell them apart.
    co_return result.ok;
}

QCoro::Task<CalendarAttachmentUploadResult> CalendarEntryActions::uploadScheduleAttachment(
    UploadService &uploads, QString contentType, QString fileName, QString localPath, qint64 size,
    std::function<void(double)> onProgress, CancelTokenPtr cancel)
{
    // The upload is a static call that works through uploads, so unlike the other requests it does
    // not touch m_service.
    auto uploading = CalendarService::uploadScheduleAttachment(uploads, std::move(contentType), std::move(fileName),
                                                               std::move(localPath), size, std::move(onProgress),
                                                               std::move(cancel));
    co_return co_await uploading;
}

} // namespace vexo
