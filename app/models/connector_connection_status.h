#pragma once

#include <QString>

#include <optional>

namespace vexo {

// How far a connector app is linked, in the order the server's lists use.
enum class ConnectorConnectionStatus { connected, partial, actionRequired, disconnected };

// The status word of a connector ("connected", "partial", "action_required"), trimmed and in any
// case; none for any other word, whose meaning each record decides.
[[nodiscard]] std::optional<ConnectorConnectionStatus> connectorConnectionStatusOfWord(const QString &word);

} // namespace vexo
