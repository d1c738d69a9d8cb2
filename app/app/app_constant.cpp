/*
 * Keeps the selected environment's name and turns it into gateway and front-end addresses. Each
 * address getter asks the developer-tools switch anew: locked, it answers for pro; unlocked, the
 * stored name decides. Loading and storing go through the same switch, and both end in forcePro
 * while it is locked.
 */
#include "app/app_constant.h"

#include "app/vexo_dev_tools_unlock.h"
#include "common/preference_store.h"

namespace vexo {

AppConstant::AppConstant(std::shared_ptr<PreferenceStore> prefs, GatewaySettings settings,
                         const VexoDevToolsUnlock &unlock)
    : m_prefs(std::move(prefs))
    , m_settings(std::move(settings))
    , m_unlock(unlock)
{
}

bool AppConstant::locksGatewayToPro() const
{
    return !m_unlock.isUnlocked();
}

bool AppConstant::forcePro()
{
    m_persistedEnv = appEnvironmentName(AppEnvironment::pro);
    const bool wroteNew = m_prefs->setString(kEnvKey, m_persistedEnv);
    // Both writes run before the results are combined, so a failure of the first does not skip the
    // second.
    const bool wroteLegacy = m_prefs->setString(kLegacyEnvKey, m_persistedEnv);
    return wroteNew && wroteLegacy;
}

bool AppConstant::loadPersistedEnv()
{
    if (locksGatewayToPro())
        return forcePro();
    // The newer key wins: with only the legacy key holding "pre" the name is "pre", with neither
    // it is "dev".
    m_persistedEnv = m_prefs->getString(kEnvKey).value_or(
        m_prefs->getString(kLegacyEnvKey).value_or(appEnvironmentName(AppEnvironment::dev)));
    return true;
}

bool AppConstant::persistEnv(const QString &name)
{
    // The requested name is dropped here: persistEnv("pre") stores "pro" and still returns true
    // when both writes succeed.
    if (locksGatewayToPro())
        return forcePro();
    m_persistedEnv = name;
    return m_prefs->setString(kEnvKey, name);
}

QString AppConstant::getBaseUrl() const
{
    if (locksGatewayToPro())
        return m_settings.gateway(AppEnvironment::pro);
    // Unknown names (also "dev") use the development gateway.
    return m_settings.gateway(currentEnvironment());
}

AppEnvironment AppConstant::frontendEnvironment() const
{
    return locksGatewayToPro() ? AppEnvironment::pro : currentEnvironment();
}

QString AppConstant::getFrontendShareHost() const
{
    return m_settings.shareHost(frontendEnvironment());
}

QString AppConstant::getFrontendShareOrigin() const
{
    return m_settings.shareOrigin(frontendEnvironment());
}

QString AppConstant::resolveDisplayNickname(const std::optional<QString> &nickname,
                                            const std::optional<QString> &fallback)
{
    // A nickname of blanks counts as missing.
    if (nickname && !nickname->trimmed().isEmpty())
        return nickname->trimmed();
    if (fallback && !fallback->trimmed().isEmpty())
        return fallback->trimmed();
    return QStringLiteral("Vexo_User");
}

} // namespace vexo
