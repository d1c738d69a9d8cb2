/*
 * Answers the app's question about the desktop's proxy settings. Each "getSettings" call is handed
 * to the global thread pool, where the sources are read (or an earlier read is taken over),
 * readSystemProxySettings turns them into three proxy slots and a bypass list, and the answer
 * leaves from that thread. The parsers work from the outside in: a list is cut at semicolons, an
 * entry is matched to its slot, an endpoint is split into host and port. Text that does not parse
 * leaves the slots as they were.
 */
#include "host/desktop_system_proxy_channel.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <future>
#include <limits>
#include <memory>

namespace vexo::host {

// All four keys are present even for a disabled slot, which by default reads as an empty host and
// port 0.
engine::StandardValue ProxyEntry::toValue() const
{
    return engine::StandardValue(engine::ValueMap{
        {engine::StandardValue("enabled"), engine::StandardValue(enabled)},
        {engine::StandardValue("host"), engine::StandardValue(host)},
        {engine::StandardValue("port"), engine::StandardValue(static_cast<std::int32_t>(port))},
        {engine::StandardValue("kind"), engine::StandardValue(kind)},
    });
}

std::optional<ProxyEntry> parseProxyEndpoint(const QString &text, const QString &kind)
{
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1)
        return std::nullopt;
    // Base-10 like strtol: leading white space, one sign, digits up to the first non-digit.
    const QString portText = text.mid(colon + 1);
    qsizetype i = 0;
    while (i < portText.size() && portText[i].isSpace())
        ++i;
    bool negative = false;
    if (i < portText.size() && (portText[i] == QLatin1Char('+') || portText[i] == QLatin1Char('-'))) {
        negative = portText[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    bool anyDigit = false;
    for (; i < portText.size() && portText[i] >= QLatin1Char('0') && portText[i] <= QLatin1Char('9'); ++i) {
        anyDigit = true;
        value = value * 10 + (portText[i].unicode() - '0');
        // Tested after each digit, so a long run of digits cannot overflow the qint64. The bound
        // lets 2147483648 through here; the range check below refuses it.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (!anyDigit)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < 1)
        return std::nullopt;
    return ProxyEntry{true, text.left(colon), static_cast<qint32>(value), kind};
}

// An entry without "=" is a fallback for http and https and fills only slots not yet enabled,
// while a named entry overwrites its slot. So "a:1;http=b:2" and "http=b:2;a:1" both end with http
// at b:2 and https at a:1. Scheme names are matched exactly, and unknown ones are ignored.
void applyProxyListEntry(const QString &entry, ProxySlots &proxySlots)
{
    const QString http = QStringLiteral("http");
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    if (equals < 0) {
        const std::optional<ProxyEntry> parsed = parseProxyEndpoint(entry, http);
        if (!parsed)
            return;
        if (!proxySlots.http.enabled)
            proxySlots.http = *parsed;
        if (!proxySlots.https.enabled)
            proxySlots.https = *parsed;
        return;
    }
    const QString scheme = entry.left(equals);
    const QString address = entry.mid(equals + 1);
    if (scheme == QLatin1String("http")) {
        if (const auto parsed = parseProxyEndpoint(address, http))
            proxySlots.http = *parsed;
    } else if (scheme == QLatin1String("https")) {
        if (const auto parsed = parseProxyEndpoint(address, http))
            proxySlots.https = *parsed;
    } else if (scheme == QLatin1String("socks") || scheme == QLatin1String("socks5")) {
        if (const auto parsed = parseProxyEndpoint(address, QStringLiteral("socks")))
            proxySlots.socks = *parsed;
    }
}

void parseProxyServerList(const QString &text, ProxySlots &proxySlots)
{
    for (const QString &piece : text.split(QLatin1Char(';')))
        applyProxyListEntry(piece, proxySlots);
}

QStringList parseBypassList(const QString &text)
{
    return text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The service's answer comes first. The stored server is consulted only when that left all three
// slots disabled, and the stored bypass list only if the service gave no hosts either. With the
// proxy switched off, the answer holds disabled slots and no hosts.
engine::StandardValue readSystemProxySettings(const vexo::os::InternetProxySources &sources)
{
    ProxySlots proxySlots;
    QStringList bypass;
    if (sources.enabled) {
        if (sources.serviceAnswered) {
            if (sources.serviceProxy)
                parseProxyServerList(*sources.serviceProxy, proxySlots);
            if (sources.serviceBypass)
                bypass = parseBypassList(*sources.serviceBypass);
        }
        if (!proxySlots.http.enabled && !proxySlots.https.enabled && !proxySlots.socks.enabled) {
            if (!sources.storedProxyServer.isEmpty())
                parseProxyServerList(sources.storedProxyServer, proxySlots);
            if (bypass.isEmpty() && !sources.storedProxyOverride.isEmpty())
                bypass = parseBypassList(sources.storedProxyOverride);
        }
    }
    engine::ValueList hosts;
    for (const QString &host : bypass)
        hosts.emplace_back(host);
    return engine::StandardValue(engine::ValueMap{
        {engine::StandardValue("http"), proxySlots.http.toValue()},
        {engine::StandardValue("https"), proxySlots.https.toValue()},
        {engine::StandardValue("socks"), proxySlots.socks.toValue()},
        {engine::StandardValue("bypassHosts"), engine::StandardValue(std::move(hosts))},
    });
}

DesktopSystemProxyChannel::DesktopSystemProxyChannel(engine::BinaryMessenger &messenger, SourceReader read,
                                                     bool readAtOnce)
    : m_channel(messenger, QString::fromLatin1(kDesktopSystemProxyChannel))
{
    // The app asks once as it starts and holds its first request until answered: a read begun now,
    // while the window is still being made, has its child processes behind it by then.
    // Taken by the first call only (the handler is called on the window's thread, maybe as a copy).
    auto early = std::make_shared<std::shared_future<vexo::os::InternetProxySources>>();
    QElapsedTimer earlyAge;
    if (readAtOnce) {
        // A packaged_task can only be moved, so it sits behind a shared pointer that the pool's
        // copyable callable can hold. The reader is copied here because the handler below still
        // needs it.
        auto task = std::make_shared<std::packaged_task<vexo::os::InternetProxySources()>>(read);
        *early = task->get_future().share();
        earlyAge.start();
        QThreadPool::globalInstance()->start([task] { (*task)(); });
    }
    m_channel.setMethodCallHandler([read = std::move(read), early, earlyAge](const engine::MethodCall &call,
                                                                             engine::MethodResultPtr result) {
        if (call.method != QLatin1String("getSettings")) {
            result->notImplemented();
            return;
        }
        std::shared_future<vexo::os::InternetProxySources> answer;
        // An early answer older than kEarlyReadKeptMs is dropped and the settings are read again.
        // Without readAtOnce the future is not valid, so the unstarted timer is not asked.
        if (early->valid() && earlyAge.elapsed() < kEarlyReadKeptMs)
            answer = *early;
        *early = {};
        // The desktop's settings come from a child process (gsettings), which the window's thread
        // would wait for at every start; the answer goes back from the pool's thread.
        QThreadPool::globalInstance()->start([read, answer, result = std::move(result)] {
            // The early read was queued before this task, so waiting for it in get() ends even
            // when the pool has a single thread.
            result->success(readSystemProxySettings(answer.valid() ? answer.get() : read()));
        });
    });
}

} // namespace vexo::host
