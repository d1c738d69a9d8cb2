/*
 * Turns a calendar sync outcome, given as a code or as fixed Chinese text, into the catalogue's
 * wording by scanning one constant table.
 */
#include "services/calendar/calendar_sync_message.h"

#include "generated/l10n.h"

#include <array>

namespace vexo {

namespace {

struct CalendarSyncMessageRow
{
    const char *code;
    const char16_t *legacy;
    // A pointer to the catalogue's member function, not a finished text: the text is read from the
    // S passed in at each call, so the table itself holds no language.
    QString (S::*text)() const;
};

// The size must equal the number of rows. A larger one would compile and leave rows of null
// pointers in the scan.
const std::array<CalendarSyncMessageRow, 20> kCalendarSyncMessages = {{
    {"__connect_success__", u"连接成功", &S::calendarConnectSuccess},
    {"__select_at_least_one__", u"请至少选择一个日历", &S::calendarSelectAtLeastOne},
    {"__save_sync_scope_failed__", u"保存同步范围失败，请稍后再试", &S::calendarSaveSyncScopeFailed},
    {"__auth_success_refresh__", u"授权成功，请关闭浏览器页面后刷新子日历", &S::calendarAuthSuccessRefresh},
    {"__google_no_calendars__", u"您的 Google 日历没有可连接的日历", &S::calendarGoogleNoCalendars},
    {"__outlook_no_calendars__", u"您的 Outlook 没有可连接的日历", &S::calendarOutlookNoCalendars},
    {"__google_unsupported_market__", u"当前市场不支持 Google 日历", &S::calendarGoogleUnsupportedMarket},
    {"__unbind_success__", u"日历解绑成功", &S::calendarUnbindSuccess},
    {"__unbind_failed__", u"日历解绑失败，请稍后再试", &S::calendarUnbindFailed},
    {"__system_macos_only__", u"系统日历仅支持 macOS", &S::calendarSystemMacOSOnly},
    {"__system_sync_setup_failed__", u"系统日历同步设置失败", &S::calendarSystemSyncSetupFailed},
    {"__system_push_failed__", u"同步系统日历失败", &S::calendarSystemPushFailed},
    {"__unsupported_operation__", u"不支持的操作", &S::calendarUnsupportedOperation},
    {"__network_error_retry__", u"网络异常，请稍后重试", &S::calendarNetworkErrorRetry},
    {"__session_expired__", u"登录状态已失效", &S::calendarSessionExpired},
    {"__auth_url_failed__", u"获取授权链接失败", &S::calendarAuthUrlFailed},
    {"__google_manage_failed__", u"Google 日历操作失败", &S::calendarGoogleManageFailed},
    {"__account_manage_failed__", u"日历账户操作失败", &S::calendarAccountManageFailed},
    {"__calendar_sync_failed__", u"日历同步失败", &S::calendarSyncFailedGeneric},
    {"__google_sync_failed__", u"Google 日历同步失败", &S::calendarGoogleSyncFailed},
}};

} // namespace

QString localizeCalendarSyncMessage(const S &texts, const QString &message)
{
    // Both columns lead to the same text: "__unbind_failed__" and "日历解绑失败，请稍后再试" each end at
    // calendarUnbindFailed. The first matching row wins, so a code or legacy text entered twice
    // would only use its earlier row.
    for (const CalendarSyncMessageRow &row : kCalendarSyncMessages) {
        if (message == QLatin1String(row.code) || message == QString::fromUtf16(row.legacy))
            return (texts.*row.text)();
    }
    return message;
}

} // namespace vexo
