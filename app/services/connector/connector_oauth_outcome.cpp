/*
 * Reads a session answer of the connector service into a status record and sorts its status word
 * into a phase. fromJson accepts several spellings of each field and lower-cases the status, which
 * phase relies on because it compares words exactly. The phase decides whether the authorisation
 * loop goes on checking or ends.
 */
#include "services/connector/connector_oauth_outcome.h"

#include "common/json_read.h"

#include <initializer_list>

namespace vexo {

using namespace json;

namespace {

// The order of the keys is their priority: with session_id "a" and id "b" the result is "a".
std::optional<QString> firstTextOf(const WireValue &json, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<QString> text = trimmedTextOrNone(json.value(QLatin1String(key))))
            return text;
    }
    return std::nullopt;
}

} // namespace

ConnectorOAuthSessionStatus ConnectorOAuthSessionStatus::fromJson(const WireValue &json)
{
    ConnectorOAuthSessionStatus status;
    status.sessionId = firstTextOf(json, {"session_id", "connect_session_id", "id"}).value_or(QString());
    status.status = firstTextOf(json, {"status", "state"}).value_or(QString()).toLower();
    // The account stays optional while the other fields fall back to an empty string, so a missing
    // account remains distinct.
    status.accountId = firstTextOf(json, {"account_id", "AccountId", "provider_account_id", "providerAccountId"});
    status.authorizeUrl = firstTextOf(json, {"authorize_url", "authorization_url", "auth_url"}).value_or(QString());
    return status;
}

ConnectorOAuthSessionPhase ConnectorOAuthSessionStatus::phase() const
{
    // The lists are built once, on the first call. "Completed" from the server arrives here as
    // "completed" and gives success.
    static const QStringList succeeded{QStringLiteral("success"), QStringLiteral("succeeded"), QStringLiteral("completed"),
                                       QStringLiteral("authorized"), QStringLiteral("connected")};
    static const QStringList partial{QStringLiteral("partial"), QStringLiteral("incomplete_permissions"),
                                     QStringLiteral("partial_permissions")};
    static const QStringList failed{QStringLiteral("failed"), QStringLiteral("failure"), QStringLiteral("error"),
                                    QStringLiteral("expired"), QStringLiteral("canceled"), QStringLiteral("cancelled"),
                                    QStringLiteral("denied")};
    if (succeeded.contains(status))
        return ConnectorOAuthSessionPhase::success;
    if (partial.contains(status))
        return ConnectorOAuthSessionPhase::incompletePermissions;
    if (failed.contains(status))
        return ConnectorOAuthSessionPhase::failed;
    // A missing or unknown word counts as pending, so a new status word on the server keeps the
    // caller checking until its time limit.
    return ConnectorOAuthSessionPhase::pending;
}

} // namespace vexo
