#pragma once

#include "models/connector_app.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoButton;
enum class ConnectorAuthorizeNotice;

// The selected app on the connector page: its brand, name, description and status, what its last
// authorisation came to, and the button that connects it (or authorises it again). While its
// authorisation runs the button waits and a second one cancels. A linked app can be disconnected.
class ConnectorDetailPane : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const ConnectorApp &)> onConnect;
        std::function<void()> onCancel;
        std::function<void()> onCopyAddress;
        std::function<void(const ConnectorApp &)> onDisconnect;
    };

    ConnectorDetailPane(Actions actions, QWidget *parent = nullptr);

    // Shows that app (none: nothing selected). isConnecting: its authorisation runs now;
    // otherAuthorizing: another app's does, so this one's button is off; isDisconnecting: its
    // account is being unlinked, so both buttons wait.
    void showApp(const std::optional<ConnectorApp> &app, ConnectorAuthorizeNotice notice, bool isConnecting,
                 bool otherAuthorizing, bool isDisconnecting = false);

    [[nodiscard]] const std::optional<ConnectorApp> &app() const { return m_app; }
    [[nodiscard]] VexoButton *actionButton() const { return m_action; }
    [[nodiscard]] VexoButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] VexoButton *copyAddressButton() const { return m_copyAddress; }
    // Shown for a connected or partially connected app.
    [[nodiscard]] VexoButton *disconnectButton() const { return m_disconnect; }

private:
    Actions m_actions;
    std::optional<ConnectorApp> m_app;
    QPointer<QWidget> m_content;
    QPointer<VexoButton> m_action;
    QPointer<VexoButton> m_cancel;
    QPointer<VexoButton> m_copyAddress;
    QPointer<VexoButton> m_disconnect;
};

} // namespace vexo
