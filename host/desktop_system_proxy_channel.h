#pragma once

#include "platform/engine/method_channel.h"
#include "platform/os/desktop_proxy_settings.h"

#include <optional>

namespace vexo::host {

inline constexpr const char *kDesktopSystemProxyChannel = "vexo.desktop/system_proxy";

struct ProxyEntry
{
    bool enabled = false;
    QString host;
    qint32 port = 0;
    QString kind = QStringLiteral("http");

    [[nodiscard]] engine::StandardValue toValue() const;
};

struct ProxySlots
{
    ProxyEntry http;
    ProxyEntry https;
    ProxyEntry socks{false, {}, 0, QStringLiteral("socks")};
};

// Pure parsers of the manual proxy settings.
[[nodiscard]] std::optional<ProxyEntry> parseProxyEndpoint(const QString &text, const QString &kind);
void applyProxyListEntry(const QString &entry, ProxySlots &proxySlots);
void parseProxyServerList(const QString &text, ProxySlots &proxySlots);
[[nodiscard]] QStringList parseBypassList(const QString &text);
// The "getSettings" answer from the given sources: "http", "https", "socks", "bypassHosts".
[[nodiscard]] engine::StandardValue readSystemProxySettings(const vexo::os::InternetProxySources &sources);

// "vexo.desktop/system_proxy": "getSettings" reads the settings afresh on every call, on a pool
// thread (the reader must allow that), and answers from there. With readAtOnce the first read
// starts with the channel, and the first call within kEarlyReadKeptMs takes its answer (waiting for
// it if it is still under way); the reader must then outlive that read.
class DesktopSystemProxyChannel
{
public:
    using SourceReader = std::function<vexo::os::InternetProxySources()>;
    static constexpr qint64 kEarlyReadKeptMs = 10000;
    explicit DesktopSystemProxyChannel(engine::BinaryMessenger &messenger,
                                       SourceReader read = vexo::os::readInternetProxySources, bool readAtOnce = false);

private:
    engine::MethodChannel m_channel;
};

} // namespace vexo::host
