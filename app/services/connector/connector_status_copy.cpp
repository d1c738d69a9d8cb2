/*
 * Picks the localised wording for a connector's connection status, once for a connector row and
 * once for the connector page's detail. Both functions depend on their arguments alone, and a
 * status that breaks out of the switch gets the return below it.
 */
#include "services/connector/connector_status_copy.h"

#include "generated/l10n.h"

namespace vexo {

ConnectorStatusCopy conversationConnectorStatusCopy(ConnectorConnectionStatus status, const S &texts)
{
    switch (status) {
    case ConnectorConnectionStatus::connected:
        return {std::nullopt, texts.connectorStatusConnected(), ConnectorStatusTone::secondary};
    case ConnectorConnectionStatus::actionRequired:
        return {texts.connectorReauthorize(), texts.connectorStatusConnect(), ConnectorStatusTone::accent};
    // A partly linked app reads like an unlinked one in the row; connectorDetailCopy tells the two
    // apart.
    case ConnectorConnectionStatus::partial:
    case ConnectorConnectionStatus::disconnected:
        break;
    }
    return {texts.connectorStatusConnect(), texts.connectorStatusConnect(), ConnectorStatusTone::accent};
}

ConnectorDetailCopy connectorDetailCopy(ConnectorConnectionStatus status, const QString &appName, const S &texts)
{
    switch (status) {
    case ConnectorConnectionStatus::connected:
        return {std::nullopt, texts.connectorStatusConnected(), texts.connectorReauthorize(), false};
    case ConnectorConnectionStatus::partial:
        return {std::nullopt, texts.connectorStatusPartial(), texts.connectorSupplementAuthorize(), true};
    case ConnectorConnectionStatus::actionRequired:
        return {std::nullopt, texts.connectorStatusActionRequired(), texts.connectorReauthorize(), true};
    case ConnectorConnectionStatus::disconnected:
        break;
    }
    // Reached for disconnected; appName goes into this heading and is unused for the other
    // statuses.
    return {texts.connectorConnectTitle(appName), std::nullopt, texts.connectorAuthorizeCta(), true};
}

} // namespace vexo
