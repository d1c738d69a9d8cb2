/*
 * Turns decoded JSON objects about external calendar connections into plain records and interprets
 * the status words they carry. Each fromJson comes in two overloads, one for Qt's QCborMap and one
 * for WireValue, and both forward to one generic reader, so the two input forms follow the same
 * field rules. Status texts are stored as sent; trimming and case folding happen only when a query
 * such as hasSyncError or isSuccess compares them.
 */
#include "models/calendar_sync_models.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QCborArray>

namespace vexo {

using namespace json;

namespace {

// The fallback applies only when textFormOrNone yields no value, so an empty text that it does
// yield is kept.
QString textOr(const auto &object, const char *key, const QString &fallback = QString())
{
    return textFormOrNone(at(object, key)).value_or(fallback);
}

std::optional<QString> syncOptionalText(const auto &object, const char *key)
{
    return textFormOrNone(at(object, key));
}

// The comparison is exact, case included, so callers must fold the word to the case of their list
// first.
bool wordIn(const QString &word, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (word == QLatin1String(w))
            return true;
    }
    return false;
}

} // namespace

CalendarProviderAuthStatus calendarProviderAuthStatusFromApi(const QString &status, bool connected)
{
    const QString word = status.trimmed().toUpper();
    // The word lists above the connected test win over the flag: "EXPIRED" with connected true
    // still reads as expired.
    if (wordIn(word, { "EXPIRED", "TOKEN_EXPIRED" }))
        return CalendarProviderAuthStatus::expired;
    if (wordIn(word, { "FAILED", "FAIL", "ERROR", "AUTH_FAILED" }))
        return CalendarProviderAuthStatus::failed;
    if (wordIn(word, { "AUTHORIZING", "PENDING", "PROCESSING" }))
        return CalendarProviderAuthStatus::authorizing;
    if (wordIn(word, { "SYNC_FAILED", "SYNCFAILED" }))
        return CalendarProviderAuthStatus::syncFailed;
    // The flag decides only for words that no earlier list caught. "DISCONNECTED" gives authorized
    // when connected is true and idle when it is false.
    if (connected || wordIn(word, { "READY", "SUCCESS", "SUCCEEDED", "CONNECTED", "AUTHORIZED" }))
        return CalendarProviderAuthStatus::authorized;
    return CalendarProviderAuthStatus::idle;
}

namespace {

CalendarConnectionItem readConnectionItem(const auto &json)
{
    // The values fill the struct by position, so their order must match the member order in the
    // header.
    return CalendarConnectionItem { textOr(json, "provider"), textOr(json, "status", QStringLiteral("DISCONNECTED")),
        isJsonTrue(at(json, "connected")), syncOptionalText(json, "accountEmail"),
        truncatedNumber(at(json, "selectedCalendarCount")).value_or(0), syncOptionalText(json, "subtitle") };
}

CalendarConnectionsSnapshot readConnectionsSnapshot(const auto &json)
{
    CalendarConnectionsSnapshot snapshot;
    for (const auto &element : arrayOrEmpty(at(json, "connections"))) {
        // An element that is not an object is skipped instead of spoiling the whole snapshot.
        // Order and repeated providers are kept.
        if (element.isMap())
            snapshot.connections.append(CalendarConnectionItem::fromJson(objectOrEmpty(element)));
    }
    return snapshot;
}

ExternalCalendarInfo readExternalCalendarInfo(const auto &json)
{
    ExternalCalendarInfo info;
    info.provider = textOr(json, "provider");
    info.accountId = textOr(json, "accountId");
    info.accountEmail = syncOptionalText(json, "accountEmail");
    info.calendarId = textOr(json, "calendarId");
    // A calendar without a name shows its id, so the name is empty only if the name was sent empty
    // or the id is empty too.
    info.calendarName = textFormOrNone(at(json, "calendarName")).value_or(textOrEmpty(at(json, "calendarId")));
    info.ownerName = syncOptionalText(json, "ownerName");
    info.ownerEmail = syncOptionalText(json, "ownerEmail");
    info.calendarType = syncOptionalText(json, "calendarType");
    info.role = syncOptionalText(json, "role");
    info.selected = isJsonTrue(at(json, "selected"));
    info.syncStatus = syncOptionalText(json, "syncStatus");
    info.lastSyncTime = truncatedNumber(at(json, "lastSyncTime"));
    info.lastErrorCode = syncOptionalText(json, "lastErrorCode");
    info.lastErrorMessage = syncOptionalText(json, "lastErrorMessage");
    return info;
}

CalendarOAuthStart readOAuthStart(const auto &json)
{
    // "state" is consulted only when "requestId" yields no text at all.
    const auto requestId = textFormOrNone(at(json, "requestId"));
    return CalendarOAuthStart { requestId ? *requestId : textOr(json, "state"), textOr(json, "authUrl"),
        truncatedNumber(at(json, "expiresAt")) };
}

CalendarOAuthResult readOAuthResult(const auto &json)
{
    // The default "pending" matches none of isSuccess, isFailed and isExpired, so an answer
    // without a status reads as still open.
    return CalendarOAuthResult { textOr(json, "status", QStringLiteral("pending")), syncOptionalText(json, "email"),
        syncOptionalText(json, "errorMessage") };
}

} // namespace

CalendarConnectionItem CalendarConnectionItem::fromJson(const QCborMap &json)
{
    return readConnectionItem(json);
}

CalendarConnectionItem CalendarConnectionItem::fromJson(const json::WireValue &json)
{
    return readConnectionItem(json);
}

CalendarConnectionsSnapshot CalendarConnectionsSnapshot::fromJson(const QCborMap &json)
{
    return readConnectionsSnapshot(json);
}

CalendarConnectionsSnapshot CalendarConnectionsSnapshot::fromJson(const json::WireValue &json)
{
    return readConnectionsSnapshot(json);
}

// The match is exact and case-sensitive. With repeated providers the first one wins, and the
// caller gets a copy.
std::optional<CalendarConnectionItem> CalendarConnectionsSnapshot::byProvider(const QString &provider) const
{
    for (const CalendarConnectionItem &item : connections) {
        if (item.provider == provider)
            return item;
    }
    return std::nullopt;
}

ExternalCalendarInfo ExternalCalendarInfo::fromJson(const QCborMap &json)
{
    return readExternalCalendarInfo(json);
}

ExternalCalendarInfo ExternalCalendarInfo::fromJson(const json::WireValue &json)
{
    return readExternalCalendarInfo(json);
}

bool ExternalCalendarInfo::hasSyncError() const
{
    const QString word = syncStatus.value_or(QString()).trimmed().toUpper();
    // A recognised status word outranks the error fields, so "SYNCED" with an error code still set
    // counts as no error.
    if (wordIn(word, { "SUCCESS", "SYNCED", "SYNCING", "PENDING" }))
        return false;
    if (wordIn(word, { "FAILED", "ERROR", "SYNC_FAILED", "FAIL" }))
        return true;
    // Reached only when the status is absent, blank or unknown. A code or message made of blanks
    // alone does not count as an error.
    return !lastErrorCode.value_or(QString()).trimmed().isEmpty()
        || !lastErrorMessage.value_or(QString()).trimmed().isEmpty();
}

CalendarOAuthStart CalendarOAuthStart::fromJson(const QCborMap &json)
{
    return readOAuthStart(json);
}

CalendarOAuthStart CalendarOAuthStart::fromJson(const json::WireValue &json)
{
    return readOAuthStart(json);
}

CalendarOAuthResult CalendarOAuthResult::fromJson(const QCborMap &json)
{
    return readOAuthResult(json);
}

CalendarOAuthResult CalendarOAuthResult::fromJson(const json::WireValue &json)
{
    return readOAuthResult(json);
}

bool CalendarOAuthResult::isSuccess() const
{
    return wordIn(status.trimmed().toLower(), { "success", "succeeded", "ok", "authorized", "connected" });
}

bool CalendarOAuthResult::isFailed() const
{
    // A cancelled sign-in counts as failed, in both spellings. "expired" is not in this list and
    // has its own query.
    return wordIn(status.trimmed().toLower(), { "failed", "fail", "error", "cancelled", "canceled" });
}

bool CalendarOAuthResult::isExpired() const
{
    return status.trimmed().toLower() == QLatin1String("expired");
}

} // namespace vexo
