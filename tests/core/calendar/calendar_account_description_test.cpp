/*
 * Checks the one-line text shown for a linked calendar account, built from an e-mail, a count of
 * selected calendars, a status and two texts supplied by the caller. A table in Chinese fixes
 * which of these wins when several could apply, and a second test repeats two of the outcomes in
 * English. Message texts are loaded through a facility for a chosen locale and passed into the
 * function, so the line depends on that argument.
 */
#include "services/calendar/calendar_account_description.h"

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using Status = CalendarProviderAuthStatus;

// Each rule of the account line, and the rule before it that must not win: the e-mail over the
// summary, the summary over the caption, the caption over the connected text.
TEST(CalendarAccountDescription, TheFirstRuleThatAppliesWins)
{
    MessageFacility facility;
    const S zh = S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    // This text and the idle one are handed to the function and expected back unchanged; they are
    // not looked up in the messages.
    const QString connected = QStringLiteral("已授权同步");
    const QString idle = QStringLiteral("未连接");
    // The selected count is used just for the authorized and syncFailed rows: 3 selected gives the
    // summary, while 4 selected with an expired sign-in gives the caption. A blank e-mail counts
    // as none, and a padded one is trimmed. With an e-mail, a failure caption is appended after a
    // dot, whereas the authorized and idle states add nothing.
    const struct
    {
        const char *name;
        std::optional<QString> email;
        qsizetype selected;
        Status status;
        QString expected;
    } cases[] = {
        {"e-mail of a failed sync", QStringLiteral("  li@example.com "), 3, Status::syncFailed,
         QStringLiteral("li@example.com · 同步失败")},
        {"e-mail of an expired sign-in", QStringLiteral("li@example.com"), 0, Status::expired,
         QStringLiteral("li@example.com · 授权已过期")},
        {"e-mail of a failed connection", QStringLiteral("li@example.com"), 0, Status::failed,
         QStringLiteral("li@example.com · 连接失败")},
        {"e-mail of a linked account", QStringLiteral("li@example.com"), 2, Status::authorized,
         QStringLiteral("li@example.com")},
        {"e-mail while idle", QStringLiteral("li@example.com"), 0, Status::idle, QStringLiteral("li@example.com")},
        {"blank e-mail, three selected", QStringLiteral("   "), 3, Status::authorized,
         QStringLiteral("已选择 3 个日历")},
        {"no e-mail, a failed sync with one selected", std::nullopt, 1, Status::syncFailed,
         QStringLiteral("已选择 1 个日历")},
        {"no e-mail, a failed sync with none selected", std::nullopt, 0, Status::syncFailed, QStringLiteral("同步失败")},
        {"selected but expired: the caption", std::nullopt, 4, Status::expired, QStringLiteral("授权已过期")},
        {"selected but failed: the caption", std::nullopt, 4, Status::failed, QStringLiteral("连接失败")},
        {"linked, none selected", std::nullopt, 0, Status::authorized, connected},
        {"selected while signing in: idle", std::nullopt, 2, Status::authorizing, idle},
        {"idle", std::nullopt, 0, Status::idle, idle},
    };
    for (const auto &c : cases) {
        // Fields are named at the call, so the two texts cannot be swapped unnoticed.
        EXPECT_EQ(calendarAccountDescription(zh, {.connectedText = connected,
                                                  .idleText = idle,
                                                  .email = c.email,
                                                  .selectedCount = c.selected,
                                                  .status = c.status}),
                  c.expected)
            << c.name;
    }
}

TEST(CalendarAccountDescription, TheLineIsInTheGivenLanguage)
{
    MessageFacility facility;
    const S en = S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    // The expected text is built from the same message set, so rewording a translation does not
    // break this test.
    EXPECT_EQ(calendarAccountDescription(en, {.email = QStringLiteral("li@example.com"), .status = Status::syncFailed}),
              QStringLiteral("li@example.com · ") + en.calendarStatusSyncFailed());
    EXPECT_EQ(calendarAccountDescription(en, {.selectedCount = 3, .status = Status::authorized}),
              en.calendarSyncedCalendarSummary(3));
    // Guards the checks above: if the English set fell back to Chinese, both sides would still
    // match.
    EXPECT_NE(en.calendarStatusSyncFailed(), QStringLiteral("同步失败"));
}

} // namespace
} // namespace vexo
