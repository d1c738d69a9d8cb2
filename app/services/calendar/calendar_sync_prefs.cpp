/*
 * Turns a setting's name and a user id into one preference key, and reads or writes the value
 * under it. The getters, write and the migration build their keys with the same helpers, so they
 * agree on where a user's value lives. migrateLegacyIfNeeded has to run before a user's getters
 * are relied on: until then, values still under the bare names read as false.
 */
#include "services/calendar/calendar_sync_prefs.h"

#include "common/preference_store.h"

namespace vexo {

namespace {

// Trimming makes " 42 " and "42" the same user: with kSystemEnabled both give
// calendarSyncEnabled.42.
QString scopedKey(const QString &name, const QString &userId) { return name + QLatin1Char('.') + userId.trimmed(); }

} // namespace

QString CalendarSyncPrefs::systemEnabledKey(const QString &userId) { return scopedKey(kSystemEnabled, userId); }
QString CalendarSyncPrefs::googleEnabledKey(const QString &userId) { return scopedKey(kGoogleEnabled, userId); }
QString CalendarSyncPrefs::outlookEnabledKey(const QString &userId) { return scopedKey(kOutlookEnabled, userId); }
QString CalendarSyncPrefs::systemCalendarsKey(const QString &userId) { return scopedKey(kSystemCalendars, userId); }
QString CalendarSyncPrefs::lastSyncTimeKey(const QString &userId) { return scopedKey(kLastSyncTime, userId); }
// kMigrated already ends in a dot, so scopedKey would put in a second one.
QString CalendarSyncPrefs::migratedKey(const QString &userId) { return kMigrated + userId.trimmed(); }

bool CalendarSyncPrefs::outlookEnabled(const PreferenceStore &prefs, const QString &userId)
{
    return prefs.getBool(outlookEnabledKey(userId)).value_or(false);
}

bool CalendarSyncPrefs::googleEnabled(const PreferenceStore &prefs, const QString &userId)
{
    return prefs.getBool(googleEnabledKey(userId)).value_or(false);
}

bool CalendarSyncPrefs::systemEnabled(const PreferenceStore &prefs, const QString &userId)
{
    return prefs.getBool(systemEnabledKey(userId)).value_or(false);
}

bool CalendarSyncPrefs::write(PreferenceStore &prefs, const QString &userId, bool system, bool google, bool outlook,
                              const std::optional<QString> &systemCalendarsJson)
{
    // With a blank id the keys would end in a bare dot and belong to no user.
    if (userId.trimmed().isEmpty())
        return false;
    bool kept = prefs.setBool(systemEnabledKey(userId), system);
    // The setter stands left of && so that it runs even after an earlier failure; with kept first,
    // one failed write would skip the rest.
    kept = prefs.setBool(googleEnabledKey(userId), google) && kept;
    kept = prefs.setBool(outlookEnabledKey(userId), outlook) && kept;
    // Without a list, the stored one stays as it was.
    if (systemCalendarsJson)
        kept = prefs.setString(systemCalendarsKey(userId), *systemCalendarsJson) && kept;
    return kept;
}

void CalendarSyncPrefs::migrateLegacyIfNeeded(PreferenceStore &prefs, const QString &userId)
{
    const QString user = userId.trimmed();
    if (user.isEmpty() || prefs.getBool(migratedKey(user)).value_or(false))
        return;
    // A value of the user's own always wins over the old shared one.
    const auto carry = [&](const QString &name, const QString &scoped, auto read) {
        // Tests presence, not truth: a user's own stored false also keeps an old true out.
        if (prefs.contains(scoped))
            return;
        if (const auto legacy = read(name))
            prefs.setValue(scoped, QJsonValue(*legacy));
    };
    const auto readBool = [&](const QString &name) { return prefs.getBool(name); };
    carry(kSystemEnabled, systemEnabledKey(user), readBool);
    carry(kGoogleEnabled, googleEnabledKey(user), readBool);
    carry(kOutlookEnabled, outlookEnabledKey(user), readBool);
    // An empty old text counts as none, so no empty value is carried over.
    carry(kSystemCalendars, systemCalendarsKey(user), [&](const QString &name) -> std::optional<QString> {
        const std::optional<QString> text = prefs.getString(name);
        return text && !text->isEmpty() ? text : std::nullopt;
    });
    carry(kLastSyncTime, lastSyncTimeKey(user), [&](const QString &name) { return prefs.getInt(name); });
    prefs.setBool(migratedKey(user), true);
    // Comes last because carry reads these same keys.
    for (const QString &name : {kSystemEnabled, kGoogleEnabled, kOutlookEnabled, kSystemCalendars, kLastSyncTime})
        prefs.remove(name);
}

} // namespace vexo
