/*
 * Holds the value records for linked external calendars, the sign-in flow that links them and the
 * outcome of a sync action. The fromJson functions fill records from an answer, and the const
 * queries then derive meaning from the stored texts without changing them.
 * CalendarSyncActionResult has no JSON reader and is built through ok or fail. Records own their
 * data, so copies are independent.
 */
#pragma once

#include "common/wire_tree.h"

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// Records of external calendar connections, read from the calendar-connection answers. Their
// rules are strict: texts are taken as sent, truth only from JSON true, numbers only from JSON
// numbers. A number field holding anything else reads as absent (its default) instead of
// failing the whole answer.

enum class CalendarProviderAuthStatus { idle, authorizing, authorized, expired, failed, syncFailed };
// The records below keep their provider as text, not as this enum.
enum class CalendarSyncProvider { system, google, outlook };

// Case and surrounding blanks in status do not matter. An unknown word gives authorized when
// connected is true and idle otherwise.
[[nodiscard]] CalendarProviderAuthStatus calendarProviderAuthStatusFromApi(const QString &status, bool connected);

struct CalendarConnectionItem
{
    QString provider;
    // Same text as the reader's fallback, so a default-built item and one read without a status
    // agree. The two must change together.
    QString status = QStringLiteral("DISCONNECTED");
    bool connected = false;
    std::optional<QString> accountEmail;
    qint64 selectedCalendarCount = 0;
    std::optional<QString> subtitle;

    [[nodiscard]] static CalendarConnectionItem fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarConnectionItem fromJson(const json::WireValue &json);
    // Worked out on each call, so it follows later changes to status or connected.
    [[nodiscard]] CalendarProviderAuthStatus uiStatus() const
    {
        return calendarProviderAuthStatusFromApi(status, connected);
    }
};

struct CalendarConnectionsSnapshot
{
    QList<CalendarConnectionItem> connections;

    [[nodiscard]] static CalendarConnectionsSnapshot fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarConnectionsSnapshot fromJson(const json::WireValue &json);
    [[nodiscard]] std::optional<CalendarConnectionItem> byProvider(const QString &provider) const;
};

struct ExternalCalendarInfo
{
    QString provider;
    QString accountId;
    std::optional<QString> accountEmail;
    QString calendarId;
    QString calendarName;
    std::optional<QString> ownerName;
    std::optional<QString> ownerEmail;
    std::optional<QString> calendarType;
    std::optional<QString> role;
    bool selected = false;
    std::optional<QString> syncStatus;
    // Unset when the answer held no number, which keeps a missing time apart from a time of 0.
    std::optional<qint64> lastSyncTime;
    std::optional<QString> lastErrorCode;
    std::optional<QString> lastErrorMessage;

    [[nodiscard]] static ExternalCalendarInfo fromJson(const QCborMap &json);
    [[nodiscard]] static ExternalCalendarInfo fromJson(const json::WireValue &json);
    [[nodiscard]] bool hasSyncError() const;
    // Changes only the selection in a new copy; this record stays as it was.
    [[nodiscard]] ExternalCalendarInfo copyWith(bool selectedFlag) const
    {
        ExternalCalendarInfo copy = *this;
        copy.selected = selectedFlag;
        return copy;
    }
};

struct CalendarOAuthStart
{
    // Not optional: it is empty when the answer gave neither "requestId" nor "state".
    QString requestId;
    QString authUrl;
    std::optional<qint64> expiresAt;

    [[nodiscard]] static CalendarOAuthStart fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarOAuthStart fromJson(const json::WireValue &json);
};

struct CalendarOAuthResult
{
    QString status = QStringLiteral("pending");
    std::optional<QString> email;
    std::optional<QString> errorMessage;

    [[nodiscard]] static CalendarOAuthResult fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarOAuthResult fromJson(const json::WireValue &json);
    [[nodiscard]] bool isSuccess() const;
    [[nodiscard]] bool isFailed() const;
    [[nodiscard]] bool isExpired() const;
};

struct CalendarSyncActionResult
{
    bool success = false;
    std::optional<QString> resMessage;
    // Undefined stands for no content, which is distinct from a JSON null.
    QCborValue resContent { QCborValue::Undefined };

    [[nodiscard]] static CalendarSyncActionResult ok(const QCborValue &content = QCborValue(QCborValue::Undefined))
    {
        return CalendarSyncActionResult { true, std::nullopt, content };
    }
    // A failure can still carry content beside its message; ok leaves resMessage unset.
    [[nodiscard]] static CalendarSyncActionResult fail(
        const QString &message, const QCborValue &content = QCborValue(QCborValue::Undefined))
    {
        return CalendarSyncActionResult { false, message, content };
    }
};

} // namespace vexo
