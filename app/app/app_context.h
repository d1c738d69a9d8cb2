#pragma once

#include "app/app_constant.h"
#include "app/gateway_settings.h"
#include "i18n/message_facility.h"
#include "network/http_manager.h"
#include "network/network_reachability.h"

#include <QObject>

#include <memory>

namespace vexo::engine {
class BinaryMessenger;
class WindowManager;
} // namespace vexo::engine

namespace vexo {

class HttpManagerWebSocketEnvironment;
class PreferenceStore;
class WebSocketConnectEnvironment;
class ProviderContainer;
class VexoDevToolsUnlock;

// Everything one engine instance (one window) owns: its environment, HTTP client and header cache,
// reachability slot, mock switch and root state container. Only the preference store is shared
// between windows. UI thread only.
class AppContext : public QObject
{
    Q_OBJECT

public:
    static inline const QString kUserIdKey = QStringLiteral("vexo.desktop.userId");
    static inline const QString kLegacyUserIdKey = QStringLiteral("auth_userId");

    struct Options
    {
        std::shared_ptr<PreferenceStore> prefs; // the process's store when empty
        std::optional<GatewaySettings> gatewaySettings; // the process's settings when empty
        qint64 windowId = 0;
        QString windowArguments;
        // The window's engine channels and window manager; absent in tests that need neither.
        engine::BinaryMessenger *messenger = nullptr;
        engine::WindowManager *windows = nullptr;
    };

    explicit AppContext(Options options, QObject *parent = nullptr);
    ~AppContext() override;

    [[nodiscard]] PreferenceStore &prefs() { return *m_prefs; }
    [[nodiscard]] const std::shared_ptr<PreferenceStore> &sharedPrefs() const { return m_prefs; }
    [[nodiscard]] VexoDevToolsUnlock &devTools() { return *m_devTools; }
    [[nodiscard]] AppConstant &constants() { return *m_constants; }
    [[nodiscard]] HttpManager &http() { return *m_http; }
    // What connectVexoWebSocket needs of this window: its common headers and session guard.
    [[nodiscard]] WebSocketConnectEnvironment &webSockets();
    [[nodiscard]] NetworkReachability &reachability() { return m_reachability; }
    [[nodiscard]] ProviderContainer &providers() { return *m_providers; }

    // The modules' hooks into the HTTP layer (language, time zone, stored token, proxy, session guard).
    // Set them before the first request; an empty hook keeps the built-in default.
    [[nodiscard]] HttpHooks &httpHooks() { return m_hooks; }

    [[nodiscard]] qint64 windowId() const { return m_windowId; }
    // The window's text catalogue state; S::of(messages()) answers zh_CN until a locale is loaded.
    [[nodiscard]] MessageFacility &messages() { return m_messages; }
    // Null when the context runs without an engine (tests).
    [[nodiscard]] engine::BinaryMessenger *messenger() const { return m_messenger; }
    [[nodiscard]] engine::WindowManager *windows() const { return m_windows; }
    [[nodiscard]] QString windowArguments() const { return m_windowArguments; }
    [[nodiscard]] bool isMainWindow() const { return m_windowArguments.isEmpty(); }

    [[nodiscard]] bool mockEnabled() const { return m_mockEnabled; }
    void setMockEnabled(bool enabled) { m_mockEnabled = enabled; }

    // The language tag that goes out as "accept-language" (the language module's, else the system's).
    [[nodiscard]] QString currentLanguageTag() const;
    // The stored signed-in user id ("vexo.desktop.userId", else the older "auth_userId").
    [[nodiscard]] QString storedUserId() const;

private:
    HttpHooks forwardingHooks();

    std::shared_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<VexoDevToolsUnlock> m_devTools;
    std::unique_ptr<AppConstant> m_constants;
    HttpHooks m_hooks;
    NetworkReachability m_reachability;
    std::unique_ptr<HttpManager> m_http;
    std::unique_ptr<HttpManagerWebSocketEnvironment> m_webSockets;
    std::unique_ptr<ProviderContainer> m_providers;
    qint64 m_windowId = 0;
    QString m_windowArguments;
    MessageFacility m_messages;
    engine::BinaryMessenger *m_messenger = nullptr;
    engine::WindowManager *m_windows = nullptr;
    bool m_mockEnabled = false;
};

} // namespace vexo
