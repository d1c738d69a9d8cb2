#pragma once

#include <QString>

#include <optional>

namespace vexo {

class PreferenceStore;

// The per-user on/off flags of the three calendar providers in the preferences store, each key a
// name followed by "." and the trimmed user id, and the one-time move of the old unscoped keys.
struct CalendarSyncPrefs
{
    static inline const QString kSystemEnabled = QStringLiteral("calendarSyncEnabled");
    static inline const QString kGoogleEnabled = QStringLiteral("googleCalendarSyncEnabled");
    static inline const QString kOutlookEnabled = QStringLiteral("outlookCalendarSyncEnabled");
    static inline const QString kSystemCalendars = QStringLiteral("calendarSystemCalendarsJson");
    static inline const QString kLastSyncTime = QStringLiteral("vexo.desktop.calendar.last_sync_time");
    static inline const QString kMigrated = QStringLiteral("calendarSyncPrefsMigrated.v1.");

    [[nodiscard]] static QString systemEnabledKey(const QString &userId);
    [[nodiscard]] static QString googleEnabledKey(const QString &userId);
    [[nodiscard]] static QString outlookEnabledKey(const QString &userId);
    [[nodiscard]] static QString systemCalendarsKey(const QString &userId);
    [[nodiscard]] static QString lastSyncTimeKey(const QString &userId);
    [[nodiscard]] static QString migratedKey(const QString &userId);

    // The stored flag; false when absent.
    [[nodiscard]] static bool outlookEnabled(const PreferenceStore &prefs, const QString &userId);
    [[nodiscard]] static bool googleEnabled(const PreferenceStore &prefs, const QString &userId);
    [[nodiscard]] static bool systemEnabled(const PreferenceStore &prefs, const QString &userId);

    // Writes the device-calendar, Google and Outlook flags, and the device calendars' JSON list
    // when one is given; nothing without a user. False when the store could not keep a value.
    static bool write(PreferenceStore &prefs, const QString &userId, bool system, bool google, bool outlook,
                      const std::optional<QString> &systemCalendarsJson = std::nullopt);

    // Once per user: each old unscoped value becomes this user's value unless the user already has
    // one, then the old keys go, so only the first user to sign in after the update inherits them.
    static void migrateLegacyIfNeeded(PreferenceStore &prefs, const QString &userId);
};

} // namespace vexo
