#pragma once

#include "common/wire_tree.h"
#include "models/connector_connection_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// One app of the user's connector list.
struct ConnectorApp
{
    QString code;
    QString provider;
    QString displayName;
    QString description;
    QString iconUrl;
    // The app's own "status", else the one of its "connection" object.
    QString status;
    // The linked account, known only after a sign-in in this window; the list does not carry it.
    std::optional<QString> accountId;

    // Never fails: absent and wrongly shaped fields read as empty texts.
    [[nodiscard]] static ConnectorApp fromJson(const json::WireValue &json);
    // The apps of a list answer: the list itself, or the "apps" list of an object. Entries that are
    // not objects, or have no code, are skipped.
    [[nodiscard]] static QList<ConnectorApp> listFromJson(const json::WireValue &json);

    [[nodiscard]] ConnectorConnectionStatus connectionStatus() const;
    [[nodiscard]] bool needsAuthorization() const { return connectionStatus() != ConnectorConnectionStatus::connected; }
    // This app under a new status word with the account a sign-in reported (kept when none).
    [[nodiscard]] ConnectorApp withStatus(const QString &statusWord, const std::optional<QString> &account) const;
    // The packaged brand glyph for the code or provider, when there is one.
    [[nodiscard]] std::optional<QString> brandIconAsset() const;

    bool operator==(const ConnectorApp &) const = default;
};

} // namespace vexo
