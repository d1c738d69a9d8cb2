#pragma once

// Where the host's system-proxy channel reads the user's manual proxy from: the Internet
// Settings of the registry stand-in when present there, else the desktop's proxy settings
// (gsettings org.gnome.system.proxy, mode "manual"), else nothing.

#include <QString>

#include <functional>
#include <optional>

namespace vexo::os {

// The inputs the proxy reader works on, in the shape the Windows sources give them.
struct InternetProxySources
{
    // Whether the user keeps a manual proxy switched on.
    bool enabled = false;
    // The configuration service's answer (proxy list text, bypass text), when it answered.
    bool serviceAnswered = false;
    std::optional<QString> serviceProxy;
    std::optional<QString> serviceBypass;
    // The stored "ProxyServer" and "ProxyOverride" texts; empty when missing or not text.
    QString storedProxyServer;
    QString storedProxyOverride;
};

inline constexpr const char *kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Blocking: reads a file and may run gsettings (a few short child processes).
[[nodiscard]] InternetProxySources readInternetProxySources();

// The desktop proxy settings in the configuration service's list form, or nothing when the
// desktop has no manual proxy. gsettingsGet runs "gsettings get <schema> <key>".
[[nodiscard]] std::optional<InternetProxySources>
desktopProxySources(const std::function<std::optional<QString>(const QString &schema, const QString &key)> &gsettingsGet);

} // namespace vexo::os
