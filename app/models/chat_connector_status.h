#pragma once

#include "common/wire_tree.h"
#include "models/connector_connection_status.h"

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// One linked service that a chat answer needs, from a connector status block.
struct ChatConnectorStatusItem
{
    QString app;
    QString provider;
    QString displayName;
    QString status;
    bool connected = false;

    // Never fails: a field of the wrong type reads as absent.
    [[nodiscard]] static ChatConnectorStatusItem fromJson(const QCborMap &json);
    [[nodiscard]] static ChatConnectorStatusItem fromJson(const json::WireValue &json);
    // The connectors of the block's extra object that need the user's action, in order.
    [[nodiscard]] static QList<ChatConnectorStatusItem> listFromExtra(const std::optional<QCborMap> &extra);
    [[nodiscard]] static QList<ChatConnectorStatusItem> listFromExtra(const json::WireValue &extra); // none unless an object

    [[nodiscard]] ConnectorConnectionStatus connectionStatus() const;
    [[nodiscard]] bool isFullyConnected() const { return connectionStatus() == ConnectorConnectionStatus::connected; }
    [[nodiscard]] bool needsAuthorization() const { return !isFullyConnected(); }
    // "assets/icons/vexo/brand-<icon>.svg" for a known app key or provider.
    [[nodiscard]] std::optional<QString> brandIconAsset() const;
};

} // namespace vexo
