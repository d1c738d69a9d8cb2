#pragma once

#include "common/wire_tree.h"

#include <QString>

#include <optional>

namespace vexo {

// Where a connector authorisation session stands on the server.
enum class ConnectorOAuthSessionPhase { pending, success, incompletePermissions, failed };

// A session as the connector service reports it, at creation and on every status check.
struct ConnectorOAuthSessionStatus
{
    QString sessionId;
    // The status word, trimmed and lower-cased.
    QString status;
    std::optional<QString> accountId;
    // Only at creation: where the browser goes.
    QString authorizeUrl;

    // Tolerant of the field names the service has used: "session_id" / "connect_session_id" / "id",
    // "status" / "state", "authorize_url" / "authorization_url" / "auth_url", and the account id
    // under "account_id", "AccountId", "provider_account_id" or "providerAccountId".
    [[nodiscard]] static ConnectorOAuthSessionStatus fromJson(const json::WireValue &json);
    [[nodiscard]] ConnectorOAuthSessionPhase phase() const;

    bool operator==(const ConnectorOAuthSessionStatus &) const = default;
};

enum class ConnectorOAuthOutcomeKind { success, incompletePermissions, failure, canceled };

// How one authorisation ended. The message is for the log only: screens show their own texts.
struct ConnectorOAuthOutcome
{
    ConnectorOAuthOutcomeKind kind = ConnectorOAuthOutcomeKind::failure;
    std::optional<ConnectorOAuthSessionStatus> sessionStatus;
    QString message;

    [[nodiscard]] static ConnectorOAuthOutcome failure(QString message) { return {ConnectorOAuthOutcomeKind::failure, std::nullopt, std::move(message)}; }
    [[nodiscard]] static ConnectorOAuthOutcome canceled() { return {ConnectorOAuthOutcomeKind::canceled, std::nullopt, {}}; }
    [[nodiscard]] std::optional<QString> accountId() const { return sessionStatus ? sessionStatus->accountId : std::nullopt; }
};

} // namespace vexo
