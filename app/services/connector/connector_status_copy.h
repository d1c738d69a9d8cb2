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

} // namespace vexo
