#pragma once

#include "app/app_environment.h"
#include "app/gateway_settings.h"

#include <QString>

#include <memory>
#include <optional>

namespace vexo {

class PreferenceStore;
class VexoDevToolsUnlock;

// The selected environment and the gateway it picks. One per engine instance; UI thread only.
class AppConstant
{
public:
    static inline const QString kEnvKey = QStringLiteral("vexo.desktop.env");
    static inline const QString kLegacyEnvKey = QStringLiteral("auth_environment");

    AppConstant(std::shared_ptr<PreferenceStore> prefs, GatewaySettings settings, const VexoDevToolsUnlock &unlock);

    // Start-up: locked, forces "pro" (written under both keys); unlocked, reads the stored name.
    // False when the store could not be written.
    [[nodiscard]] bool loadPersistedEnv();
    // Stores a chosen name ("pro" under both keys while locked). False when the store could not be written.
    [[nodiscard]] bool persistEnv(const QString &name);

    [[nodiscard]] QString currentEnvName() const { return m_persistedEnv; }
    // The environment whose name is the current one (pro, canal, pre, dev), dev when none.
    [[nodiscard]] AppEnvironment currentEnvironment() const { return appEnvironmentOrDev(m_persistedEnv); }
    [[nodiscard]] QString getBaseUrl() const;
    [[nodiscard]] QString getFrontendShareHost() const;
    // The same front-end as getFrontendShareHost, with its scheme and port; empty when none is configured.
    [[nodiscard]] QString getFrontendShareOrigin() const;
    [[nodiscard]] bool locksGatewayToPro() const;
    [[nodiscard]] bool allowEnvironmentSwitch() const { return !locksGatewayToPro(); }
    [[nodiscard]] const GatewaySettings &settings() const { return m_settings; }

    // The nickname trimmed, else the fallback trimmed, else "Vexo_User".
    [[nodiscard]] static QString resolveDisplayNickname(const std::optional<QString> &nickname,
                                                        const std::optional<QString> &fallback = std::nullopt);

private:
    bool forcePro();
    // Locked, production; otherwise the current environment.
    [[nodiscard]] AppEnvironment frontendEnvironment() const;

    std::shared_ptr<PreferenceStore> m_prefs;
    GatewaySettings m_settings;
    const VexoDevToolsUnlock &m_unlock;
    QString m_persistedEnv = QStringLiteral("dev");
};

} // namespace vexo
