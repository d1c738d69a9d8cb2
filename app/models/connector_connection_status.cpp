/*
 * Maps a connector's status word to its enum value by exact match after trimming and lower-casing.
 * The word "disconnected" gives none too, leaving that case to the caller.
 */
#include "models/connector_connection_status.h"

namespace vexo {

std::optional<ConnectorConnectionStatus> connectorConnectionStatusOfWord(const QString &word)
{
    const QString key = word.trimmed().toLower();
    if (key == QLatin1String("connected"))
        return ConnectorConnectionStatus::connected;
    if (key == QLatin1String("partial"))
        return ConnectorConnectionStatus::partial;
    if (key == QLatin1String("action_required"))
        return ConnectorConnectionStatus::actionRequired;
    return std::nullopt;
}

} // namespace vexo
