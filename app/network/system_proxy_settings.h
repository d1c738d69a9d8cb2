#pragma once

#include "platform/engine/standard_value.h"

#include <QMap>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vexo {

enum class SystemProxyKind { http, socks };

struct SystemProxyEndpoint
{
    QString host;
    int port = 0;
    SystemProxyKind kind = SystemProxyKind::http;

    // None unless "enabled" is exactly true and host and port are usable.
    [[nodiscard]] static std::optional<SystemProxyEndpoint> fromMap(const engine::StandardValue &map);
    bool operator==(const SystemProxyEndpoint &) const = default;
};

// The manually configured proxies the host reports, and the directive they give for a URL:
// "DIRECT", "PROXY host:port" or "SOCKS host:port".
struct SystemProxySettings
{
    std::optional<SystemProxyEndpoint> http;
    std::optional<SystemProxyEndpoint> https;
    std::optional<SystemProxyEndpoint> socks;
    QStringList bypassHosts;

    [[nodiscard]] static SystemProxySettings fromMap(const engine::StandardValue &map);
    [[nodiscard]] bool hasEndpoint() const { return http || https || socks; }
    [[nodiscard]] QString findProxy(const QUrl &url) const;
    [[nodiscard]] bool shouldBypass(const QString &host) const;
    [[nodiscard]] static bool isLocalHost(const QString &host);
};

using ProxyEnvironment = QMap<QString, QString>;

// The usual proxy environment variables ("http_proxy", "https_proxy", "no_proxy", lower case first,
// then upper case): the directive for the URL, "DIRECT" when none applies.
[[nodiscard]] QString environmentProxyDirective(const QUrl &url, const ProxyEnvironment &environment);
[[nodiscard]] ProxyEnvironment processProxyEnvironment();
// Environment variables first, then the system settings when present.
[[nodiscard]] QString resolveProxyDirective(const QUrl &url, const std::optional<SystemProxySettings> &settings,
                                            const ProxyEnvironment &environment);
// A websocket URL in the form it is looked up for a proxy ("wss" as "https", "ws" as "http").
[[nodiscard]] QUrl webSocketHandshakeUri(const QUrl &url);
// Qt's proxy for a directive.
[[nodiscard]] QNetworkProxy proxyFromDirective(const QString &directive);
// "VEXO_DISABLE_SYSTEM_PROXY" is exactly "1".
[[nodiscard]] bool isSystemProxyDisabled();

} // namespace vexo
