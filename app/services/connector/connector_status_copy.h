#pragma once

#include "models/connector_connection_status.h"

#include <QString>

#include <optional>

namespace vexo {

class S;

// The colour a connector row's status label takes.
enum class ConnectorStatusTone { secondary, accent };

// What a connector row says about its status: the button's label (none for a connected app, which
// has no button), the status label and its tone.
struct ConnectorStatusCopy
{
    std::optional<QString> actionLabel;
    QString statusLabel;
    ConnectorStatusTone tone = ConnectorStatusTone::accent;

    bool operator==(const ConnectorStatusCopy &) const = default;
};

[[nodiscard]] ConnectorStatusCopy conversationConnectorStatusCopy(ConnectorConnectionStatus status, const S &texts);

// How the connector page's detail speaks of an app: the heading over its action (only an app
// never linked gets one), the status badge (none for that app either), and the action that links
// it again, which for a linked app is the lesser of the detail's buttons.
struct ConnectorDetailCopy
{
    std::optional<QString> heading;
    std::optional<QString> statusLabel;
    QString actionLabel;
    bool actionIsPrimary = true;

    bool operator==(const ConnectorDetailCopy &) const = default;
};

[[nodiscard]] ConnectorDetailCopy connectorDetailCopy(ConnectorConnectionStatus status, const QString &appName,
                                                      const S &texts);

} // namespace vexo
