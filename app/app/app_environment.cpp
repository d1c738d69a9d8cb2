/*
 * Maps the environments to their stored names, back again, and to the picker texts. The names are
 * also the keys looked up in the settings file and the values kept in the preference store, so
 * changing one cuts off what is already saved under it.
 */
#include "app/app_environment.h"

namespace vexo {

QString appEnvironmentName(AppEnvironment environment)
{
    switch (environment) {
    case AppEnvironment::pro: return QStringLiteral("pro");
    case AppEnvironment::canal: return QStringLiteral("canal");
    case AppEnvironment::pre: return QStringLiteral("pre");
    case AppEnvironment::dev: return QStringLiteral("dev");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is not handled.
    return QStringLiteral("dev");
}

std::optional<AppEnvironment> appEnvironmentFromName(const QString &name)
{
    for (AppEnvironment environment : kAppEnvironments) {
        // The comparison is exact: "Pro" and "pro " both find nothing.
        if (appEnvironmentName(environment) == name)
            return environment;
    }
    return std::nullopt;
}

AppEnvironment appEnvironmentOrDev(const QString &name)
{
    return appEnvironmentFromName(name).value_or(AppEnvironment::dev);
}

// Developer-tool texts of the environment pickers, kept here until the catalogue carries them.
QString appEnvironmentLabel(AppEnvironment environment)
{
    switch (environment) {
    case AppEnvironment::pro: return QStringLiteral("生产环境");
    case AppEnvironment::canal: return QStringLiteral("灰度环境");
    case AppEnvironment::pre: return QStringLiteral("预发环境");
    case AppEnvironment::dev: return QStringLiteral("开发环境");
    }
    return {};
}

QString appEnvironmentSecondLine(AppEnvironment environment)
{
    switch (environment) {
    case AppEnvironment::pro: return QStringLiteral("Production");
    case AppEnvironment::canal: return QStringLiteral("Canal");
    case AppEnvironment::pre: return QStringLiteral("Pre-release");
    case AppEnvironment::dev: return QStringLiteral("Development");
    }
    return {};
}

} // namespace vexo
