/*
 * Checks how status messages of calendar sync become text in the interface language. One table
 * links a code, its older fixed Chinese text and the S method holding the translation; both
 * spellings are run through localizeCalendarSyncMessage and must give that method's result. A
 * further test feeds in near misses and unrelated messages, which must come back unchanged.
 */
#include "services/calendar/calendar_sync_message.h"

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

struct SyncMessageCase
{
    const char *code;
    QString legacy;
    // A pointer to member function, so a row can name its catalogue entry without an S; the test
    // binds it to the texts of each language in turn.
    QString (S::*text)() const;
};

// The codes and the older texts must match what the function recognises character for character,
// as neither is trimmed or folded to one case.
const SyncMessageCase kSyncMessageCases[] = {
    {"__connect_success__", QStringLiteral("连接成功"), &S::calendarConnectSuccess},
    {"__select_at_least_one__", QStringLiteral("请至少选择一个日历"), &S::calendarSelectAtLeastOne},
    {"__save_sync_scope_failed__", QStringLiteral("保存同步范围失败，请稍后再试"), &S::calendarSaveSyncScopeFailed},
    {"__auth_success_refresh__", QStringLiteral("授权成功，请关闭浏览器页面后刷新子日历"), &S::calendarAuthSuccessRefresh},
    {"__google_no_calendars__", QStringLiteral("您的 Google 日历没有可连接的日历"), &S::calendarGoogleNoCalendars},
    {"__outlook_no_calendars__", QStringLiteral("您的 Outlook 没有可连接的日历"), &S::calendarOutlookNoCalendars},
    {"__google_unsupported_market__", QStringLiteral("当前市场不支持 Google 日历"), &S::calendarGoogleUnsupportedMarket},
    {"__unbind_success__", QStringLiteral("日历解绑成功"), &S::calendarUnbindSuccess},
    {"__unbind_failed__", QStringLiteral("日历解绑失败，请稍后再试"), &S::calendarUnbindFailed},
    {"__system_macos_only__", QStringLiteral("系统日历仅支持 macOS"), &S::calendarSystemMacOSOnly},
    {"__system_sync_setup_failed__", QStringLiteral("系统日历同步设置失败"), &S::calendarSystemSyncSetupFailed},
    {"__system_push_failed__", QStringLiteral("同步系统日历失败"), &S::calendarSystemPushFailed},
    {"__unsupported_operation__", QStringLiteral("不支持的操作"), &S::calendarUnsupportedOperation},
    {"__network_error_retry__", QStringLiteral("网络异常，请稍后重试"), &S::calendarNetworkErrorRetry},
    {"__session_expired__", QStringLiteral("登录状态已失效"), &S::calendarSessionExpired},
    {"__auth_url_failed__", QStringLiteral("获取授权链接失败"), &S::calendarAuthUrlFailed},
    {"__google_manage_failed__", QStringLiteral("Google 日历操作失败"), &S::calendarGoogleManageFailed},
    {"__account_manage_failed__", QStringLiteral("日历账户操作失败"), &S::calendarAccountManageFailed},
    {"__calendar_sync_failed__", QStringLiteral("日历同步失败"), &S::calendarSyncFailedGeneric},
    {"__google_sync_failed__", QStringLiteral("Google 日历同步失败"), &S::calendarGoogleSyncFailed},
};

TEST(LocalizeCalendarSyncMessage, CodesAndTheirLegacyTextsGiveTheCatalogueText)
{
    for (const char *language : {"en", "zh", "ar"}) {
        MessageFacility facility;
        // Wrapping the name in a QByteArray compares the characters; == on two const char pointers
        // would compare addresses.
        const char *country = QByteArray(language) == "en" ? "US" : QByteArray(language) == "zh" ? "CN" : "AE";
        const S texts = S::load(facility, InterfaceLocale::fromSubtags(QString::fromLatin1(language), QString::fromLatin1(country)));
        for (const SyncMessageCase &c : kSyncMessageCases) {
            const QString expected = (texts.*c.text)();
            // Without this check an entry missing from the catalogue could pass, with an empty
            // string on both sides of the comparisons below.
            EXPECT_FALSE(expected.isEmpty()) << c.code;
            EXPECT_EQ(localizeCalendarSyncMessage(texts, QString::fromLatin1(c.code)), expected) << language << " " << c.code;
            EXPECT_EQ(localizeCalendarSyncMessage(texts, c.legacy), expected) << language << " " << c.code;
        }
    }
}

// Recognition needs the whole string to match. A leading or trailing space or upper-case letters
// turn a code into an ordinary message, and the last sample begins with a known text but goes on
// after it, so matching by prefix would fail here.
TEST(LocalizeCalendarSyncMessage, AnythingElseComesBackAsItIs)
{
    MessageFacility facility;
    const S texts = S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    for (const QString &message : {QStringLiteral("服务器维护中"), QStringLiteral(" __unbind_success__"),
                                   QStringLiteral("__UNBIND_SUCCESS__"), QStringLiteral("__unbind_success__ "),
                                   QStringLiteral(""), QStringLiteral("Google 日历同步失败，请稍后再试 ")}) {
        EXPECT_EQ(localizeCalendarSyncMessage(texts, message), message) << message.toStdString();
    }
    // A control on the same texts: a recognised code is still translated, so the loop above did
    // not pass merely because nothing is.
    EXPECT_EQ(localizeCalendarSyncMessage(texts, QStringLiteral("__session_expired__")), texts.calendarSessionExpired());
    EXPECT_NE(texts.calendarSessionExpired(), QStringLiteral("登录状态已失效")); // an English text, not the code's
}

} // namespace
} // namespace vexo
