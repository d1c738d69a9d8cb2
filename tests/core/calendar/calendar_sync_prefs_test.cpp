/*
 * Checks how calendar sync settings are stored per user and how older values without a user are
 * handed over. The tests share a fixture with a PreferenceStore on a file in a temporary
 * directory, so each starts with a store of its own. Migration runs on that store: it copies old
 * values to the first user who asks, leaves alone what that user has already set, marks the user
 * as migrated and removes the old keys. Later checks in a test rely on what earlier calls left in
 * the store.
 */
#include "common/preference_store.h"
#include "services/calendar/calendar_sync_prefs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

class CalendarSyncPrefsTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a store
    // path in a directory that could not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The unscoped values an older version left behind.
    void storeLegacy(PreferenceStore &store)
    {
        store.setBool(CalendarSyncPrefs::kSystemEnabled, true);
        store.setBool(CalendarSyncPrefs::kGoogleEnabled, true);
        store.setBool(CalendarSyncPrefs::kOutlookEnabled, true);
        store.setString(CalendarSyncPrefs::kSystemCalendars, QStringLiteral("[{\"id\":\"c1\"}]"));
        store.setInt(CalendarSyncPrefs::kLastSyncTime, 1700000000000);
    }
    // True as soon as one of the five old keys remains, so a false result means that all of them
    // have gone.
    [[nodiscard]] static bool anyLegacyKeyLeft(const PreferenceStore &store)
    {
        for (const QString &key : {CalendarSyncPrefs::kSystemEnabled, CalendarSyncPrefs::kGoogleEnabled,
                                   CalendarSyncPrefs::kOutlookEnabled, CalendarSyncPrefs::kSystemCalendars,
                                   CalendarSyncPrefs::kLastSyncTime}) {
            if (store.contains(key))
                return true;
        }
        return false;
    }

    // Declared before store, whose path is taken from it. Members are destroyed in reverse order,
    // so the directory is removed after the store has gone.
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath(QStringLiteral("prefs.json"))};
};

} // namespace

// Spaces around the user id are trimmed before it is appended, so " u1 " and "u1" share one set of
// keys. Changing a prefix here would make values already saved under it unreachable.
TEST_F(CalendarSyncPrefsTest, KeysAreScopedToTheTrimmedUser)
{
    EXPECT_EQ(CalendarSyncPrefs::outlookEnabledKey(QStringLiteral(" u1 ")), QStringLiteral("outlookCalendarSyncEnabled.u1"));
    EXPECT_EQ(CalendarSyncPrefs::googleEnabledKey(QStringLiteral("u1")), QStringLiteral("googleCalendarSyncEnabled.u1"));
    EXPECT_EQ(CalendarSyncPrefs::systemEnabledKey(QStringLiteral("u1")), QStringLiteral("calendarSyncEnabled.u1"));
    EXPECT_EQ(CalendarSyncPrefs::systemCalendarsKey(QStringLiteral("u1")), QStringLiteral("calendarSystemCalendarsJson.u1"));
    EXPECT_EQ(CalendarSyncPrefs::lastSyncTimeKey(QStringLiteral("u1")),
              QStringLiteral("vexo.desktop.calendar.last_sync_time.u1"));
    EXPECT_EQ(CalendarSyncPrefs::migratedKey(QStringLiteral(" u1")), QStringLiteral("calendarSyncPrefsMigrated.v1.u1"));
}

TEST_F(CalendarSyncPrefsTest, WritesTheFlagsOfOneUserOnly)
{
    EXPECT_FALSE(CalendarSyncPrefs::outlookEnabled(store, QStringLiteral("u1"))) << "false when absent";
    // The first flag is the system one: it is passed as false, and it is the one that reads back
    // false below.
    EXPECT_TRUE(CalendarSyncPrefs::write(store, QStringLiteral("u1"), false, true, true));
    EXPECT_TRUE(CalendarSyncPrefs::outlookEnabled(store, QStringLiteral("u1")));
    EXPECT_TRUE(CalendarSyncPrefs::googleEnabled(store, QStringLiteral("u1")));
    EXPECT_FALSE(CalendarSyncPrefs::systemEnabled(store, QStringLiteral("u1")));
    EXPECT_FALSE(store.contains(CalendarSyncPrefs::systemCalendarsKey(QStringLiteral("u1")))) << "no list given";
    EXPECT_FALSE(CalendarSyncPrefs::outlookEnabled(store, QStringLiteral("u2")));
    EXPECT_FALSE(CalendarSyncPrefs::write(store, QStringLiteral("  "), true, true, true)) << "no user, nothing written";
    // A blank id must not produce a key that ends in the bare dot, since all blank ids would then
    // share it.
    EXPECT_FALSE(store.contains(QStringLiteral("outlookCalendarSyncEnabled.")));
}

// The old shared values go to the first user once, never over a value of the user's own, and are
// gone afterwards, so the next user to sign in starts from the defaults.
TEST_F(CalendarSyncPrefsTest, LegacyValuesMoveToTheFirstUserOnlyWhereTheyHaveNone)
{
    struct Case
    {
        const char *name;
        // Runs after the old values are stored and before migration, so each case can set up
        // values that must win over them.
        std::function<void(PreferenceStore &)> before; // the first user's own values
        bool outlook, google, system;
        QString calendars;
        std::optional<qint64> lastSync;
    };
    // Equal to the list written by storeLegacy; a case that expects it back shows that the list
    // was copied unchanged.
    const QString legacyList = QStringLiteral("[{\"id\":\"c1\"}]");
    // The choice is made key by key. In the second case the user's own false for Outlook stays,
    // although the old value is true, while the other four values are still taken over. An own
    // empty JSON list "[]" also counts as a value and is kept.
    const Case cases[] = {
        {"nothing of the user's own", [](PreferenceStore &) {}, true, true, true, legacyList, 1700000000000},
        {"the user's own Outlook flag",
         [](PreferenceStore &s) { s.setBool(CalendarSyncPrefs::outlookEnabledKey(QStringLiteral("u1")), false); }, false,
         true, true, legacyList, 1700000000000},
        {"the user's own list and time",
         [](PreferenceStore &s) {
             s.setString(CalendarSyncPrefs::systemCalendarsKey(QStringLiteral("u1")), QStringLiteral("[]"));
             s.setInt(CalendarSyncPrefs::lastSyncTimeKey(QStringLiteral("u1")), 5);
         },
         true, true, true, QStringLiteral("[]"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store. Without clearing it, the migrated mark set for u1 in the
        // first case would make migration skip that user in the following ones.
        for (const QString &key : store.keys())
            store.remove(key);
        storeLegacy(store);
        c.before(store);
        // The id is passed with spaces and the results are read under "u1", so migration has to
        // trim it as the key functions do.
        CalendarSyncPrefs::migrateLegacyIfNeeded(store, QStringLiteral(" u1 "));
        EXPECT_EQ(CalendarSyncPrefs::outlookEnabled(store, QStringLiteral("u1")), c.outlook);
        EXPECT_EQ(CalendarSyncPrefs::googleEnabled(store, QStringLiteral("u1")), c.google);
        EXPECT_EQ(CalendarSyncPrefs::systemEnabled(store, QStringLiteral("u1")), c.system);
        EXPECT_EQ(store.getString(CalendarSyncPrefs::systemCalendarsKey(QStringLiteral("u1"))), c.calendars);
        EXPECT_EQ(store.getInt(CalendarSyncPrefs::lastSyncTimeKey(QStringLiteral("u1"))), c.lastSync);
        EXPECT_EQ(store.getBool(CalendarSyncPrefs::migratedKey(QStringLiteral("u1"))), true);
        EXPECT_FALSE(anyLegacyKeyLeft(store)) << "the old keys are removed";

        // By now the old keys have been removed, so migrating a second user finds nothing to copy
        // and the flag reads as its default, false.
        CalendarSyncPrefs::migrateLegacyIfNeeded(store, QStringLiteral("u2"));
        EXPECT_FALSE(CalendarSyncPrefs::outlookEnabled(store, QStringLiteral("u2"))) << "a later user inherits nothing";
        EXPECT_FALSE(store.contains(CalendarSyncPrefs::systemCalendarsKey(QStringLiteral("u2"))));
    }
}

TEST_F(CalendarSyncPrefsTest, AMigratedUserOrNoUserIsLeftAlone)
{
    storeLegacy(store);
    CalendarSyncPrefs::migrateLegacyIfNeeded(store, QStringLiteral("   "));
    EXPECT_TRUE(store.contains(CalendarSyncPrefs::kOutlookEnabled)) << "no user: nothing moves";

    // Sets the mark by hand while the old values are still present. Migration must go by the mark
    // and neither copy the values nor remove them.
    store.setBool(CalendarSyncPrefs::migratedKey(QStringLiteral("u1")), true);
    CalendarSyncPrefs::migrateLegacyIfNeeded(store, QStringLiteral("u1"));
    EXPECT_FALSE(store.contains(CalendarSyncPrefs::outlookEnabledKey(QStringLiteral("u1"))));
    EXPECT_TRUE(store.contains(CalendarSyncPrefs::kOutlookEnabled)) << "a second run does nothing";

    // An empty legacy list is not carried over.
    store.setString(CalendarSyncPrefs::kSystemCalendars, QString());
    // The old values are still in the store because the two calls above moved nothing. That lets
    // u3 receive the Outlook flag while the emptied list is skipped.
    CalendarSyncPrefs::migrateLegacyIfNeeded(store, QStringLiteral("u3"));
    EXPECT_FALSE(store.contains(CalendarSyncPrefs::systemCalendarsKey(QStringLiteral("u3"))));
    EXPECT_TRUE(CalendarSyncPrefs::outlookEnabled(store, QStringLiteral("u3")));
}
