#pragma once

#include "models/calendar_entry_draft.h"
#include "models/calendar_event_state.h"
#include "models/calendar_models.h"
#include "network/http_types.h"
#include "services/auth/user_session.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class AuthService;
class HttpManager;
class PreferenceStore;
class UploadService;

// A day, a server week, a month or a year of the calendar. A success holds exactly one data
// shape (the agenda for day and week; month days or the busy map with an empty agenda); a
// failure holds only the error text.
struct CalendarAgendaResult
{
    std::optional<CalendarAgenda> agenda;
    std::optional<QList<CalendarMonthDaySummary>> monthDays;
    std::optional<CalendarYearBusyMap> yearBusy;
    std::optional<QString> errorMessage;

    [[nodiscard]] static CalendarAgendaResult failure(QString message)
    {
        CalendarAgendaResult result;
        result.errorMessage = std::move(message);
        return result;
    }
};

struct CalendarScheduleResult
{
    std::optional<CalendarSchedule> schedule;
    std::optional<QString> errorMessage;
};

struct CalendarFocusDeepResult
{
    std::optional<CalendarFocusDeep> focusDeep;
    std::optional<QString> errorMessage;
};

struct CalendarLocationsResult
{
    QList<CalendarLocationInfo> locations;
    std::optional<QString> errorMessage;
};

struct CalendarAttachmentUploadResult
{
    std::optional<CalendarDraftAttachment> attachment;
    std::optional<QString> errorMessage;
    // The store's own address of the uploaded object, for removing it while nothing refers to it.
    QString storedObject;
};

struct CalendarMeetingReferencesResult
{
    QList<CalendarMeetingReference> meetings;
    std::optional<QString> errorMessage;
};

// A create, update or delete. A draft the service refuses carries validationError and no
// errorMessage; resContent is the envelope's content as received (update and delete).
struct CalendarActionResult
{
    bool ok = false;
    std::optional<QString> errorMessage;
    std::optional<CalendarEntryValidationError> validationError;
    std::optional<QString> createdRuleId;
    QJsonValue resContent;
};

struct CalendarPreferenceResult
{
    std::optional<CalendarSchedulePreference> preference;
    std::optional<QString> errorMessage;
};

// The device id the agenda calls send: the stored "vexo.desktop.calendar.device_id", "" when
// none is stored. Only read here; nothing in the app writes the key.
struct DesktopCalendarDeviceId
{
    static inline const QString kPrefKey = QStringLiteral("vexo.desktop.calendar.device_id");

    [[nodiscard]] static QString resolve(const PreferenceStore *prefs);
};

// The client of the schedule interface under "/quarnasst-focus/api". Every call answers a result
// record and never throws; the session is read at the start of each call. The error texts are
// the service's own fixed texts, shown as they are. Cheap to make; holds no mutable state.
// UI thread (the HTTP client's).
class CalendarService
{
public:
    using SessionSource = std::function<std::optional<UserSession>()>;

    static inline const QString kSessionExpired = QStringLiteral("登录状态已失效");
    static inline const QString kNetworkError = QStringLiteral("网络异常，请稍后重试");
    static inline const QString kDailyFailed = QStringLiteral("日程加载失败");
    static inline const QString kWeeklyFailed = QStringLiteral("本周日程加载失败");
    static inline const QString kMonthFailed = QStringLiteral("月视图加载失败");
    static inline const QString kYearFailed = QStringLiteral("年视图加载失败");
    static inline const QString kDetailFailed = QStringLiteral("日程详情加载失败");
    static inline const QString kPreferenceLoadFailed = QStringLiteral("日历偏好加载失败");
    static inline const QString kPreferenceSaveFailed = QStringLiteral("日历偏好保存失败");
    static inline const QString kCreateFailed = QStringLiteral("日程创建失败");
    static inline const QString kUpdateFailed = QStringLiteral("日程更新失败");
    static inline const QString kDeleteFailed = QStringLiteral("日程删除失败");
    static inline const QString kAiSuggestionFailed = QStringLiteral("AI 建议生成失败");
    static inline const QString kFocusDeepFailed = QStringLiteral("深度会前准备加载失败");
    static inline const QString kLocationsFailed = QStringLiteral("最近位置加载失败");
    static inline const QString kMeetingReferencesFailed = QStringLiteral("会议纪要加载失败");
    static inline const QString kAttachmentUploadFailed = QStringLiteral("附件上传失败");

    static inline const QString kDailyPath = QStringLiteral("/quarnasst-focus/api/v1/schedules/");
    static inline const QString kWeeklyPath = QStringLiteral("/quarnasst-focus/api/v1/schedule/weekly/");
    static inline const QString kMonthViewPath = QStringLiteral("/quarnasst-focus/api/v3/focus/schedule/month-view/");
    static inline const QString kYearViewPath = QStringLiteral("/quarnasst-focus/api/v3/focus/schedule/year-view/");
    static inline const QString kDetailPath = QStringLiteral("/quarnasst-focus/api/v1/schedule/");
    static inline const QString kPreferencePath = QStringLiteral("/quarnasst-focus/api/v3/focus/schedule/preference/");
    // Create ends with the user id, update and delete with the schedule id.
    static inline const QString kSchedulePath = QStringLiteral("/quarnasst-focus/api/v2/schedule/");
    static inline const QString kAiSuggestionPath = QStringLiteral("/quarnasst-focus/api/v1/schedule/ai-suggestion/");
    static inline const QString kFocusDeepPath = QStringLiteral("/quarnasst-focus/api/v3/focus/deep/");
    static inline const QString kRecentLocationsPath = QStringLiteral("/quarnasst-focus/api/v2/schedule/map");
    static inline const QString kMeetingListPath = QStringLiteral("/quarnasst-meeting/v0/meeting/list");

    // Modify and delete scopes: this occurrence, this and the following ones, the whole series
    // (also a schedule that does not repeat).
    static constexpr int kScopeThisOnly = 1;
    static constexpr int kScopeThisAndFollowing = 2;
    static constexpr int kScopeAll = 3;

    // prefs may be null (no stored device id then).
    CalendarService(HttpManager &http, SessionSource session, std::shared_ptr<const PreferenceStore> prefs = {});

    // The agenda of the local day of date.
    QCoro::Task<CalendarAgendaResult> fetchDaily(QDateTime date);
    // weekStart: the Sunday a server week begins on.
    QCoro::Task<CalendarAgendaResult> fetchWeekly(QDateTime weekStart);
    // month 1 to 12.
    QCoro::Task<CalendarAgendaResult> fetchMonthView(int year, int month);
    QCoro::Task<CalendarAgendaResult> fetchYearView(int year);
    QCoro::Task<CalendarScheduleResult> fetchScheduleDetail(QString scheduleId);
    QCoro::Task<CalendarPreferenceResult> fetchSchedulePreference();
    // firstWeekday 1 (Monday) or 7 (Sunday); either argument may be left out.
    QCoro::Task<CalendarPreferenceResult> updateSchedulePreference(std::optional<int> firstWeekday,
                                                                    std::optional<bool> showLunarCalendar);

    // Nothing is sent for a draft that fails its own validation.
    QCoro::Task<CalendarActionResult> createSchedule(CalendarEntryDraft draft);
    // modifyType outside 1 to 3 is taken as 1.
    QCoro::Task<CalendarActionResult> updateSchedule(CalendarEntryDraft draft, int modifyType, QString scheduleId,
                                                     QString scheduleRuleId);
    // deleteType outside 1 to 3 is taken as 3.
    QCoro::Task<CalendarActionResult> deleteSchedule(int deleteType, QString scheduleId, QString scheduleRuleId);
    // The updated schedule; the detail is read again when the answer carries none.
    QCoro::Task<CalendarScheduleResult> triggerAiSuggestion(QString scheduleId);
    QCoro::Task<CalendarFocusDeepResult> fetchFocusDeep(QString scheduleId);
    QCoro::Task<CalendarLocationsResult> fetchRecentLocations();
    // The user's newest 50 meetings a schedule can refer to.
    QCoro::Task<CalendarMeetingReferencesResult> fetchMeetingReferences();
    // One file into the object store's schedule folder; a cancelled or failed upload gives the
    // failure text. progress runs from 0 to 1.
    static QCoro::Task<CalendarAttachmentUploadResult> uploadScheduleAttachment(
        UploadService &uploads, QString contentType, QString fileName, QString localPath, qint64 size,
        std::function<void(double)> onProgress, CancelTokenPtr cancel = {});

    // The create and update body of a draft (the update adds "userId" and "scheduleRuleId").
    [[nodiscard]] static QJsonObject scheduleBody(const CalendarEntryDraft &draft);

    // "date" (epoch milliseconds of the local midnight of date), "isShowSysSync" "0", "deviceId".
    [[nodiscard]] static HttpQuery listQuery(const QDateTime &date, const QString &deviceId);

private:
    [[nodiscard]] std::optional<UserSession> currentSession() const;
    [[nodiscard]] QString deviceIdFor(const UserSession &session) const;
    QCoro::Task<CalendarAgendaResult> fetchAgendaList(QString path, QDateTime date, QString fallback);

    HttpManager &m_http;
    SessionSource m_session;
    std::shared_ptr<const PreferenceStore> m_prefs;
};

// The session of the app's auth service, read at each call (none once the service is gone).
[[nodiscard]] CalendarService::SessionSource calendarSessionOf(const std::shared_ptr<AuthService> &auth);

} // namespace vexo
