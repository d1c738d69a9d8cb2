/*
 * Covers the way from proxy text to the answer the app gets: parsing endpoints, scheme slots and
 * bypass lists, choosing between service and stored settings, and serving the result over a method
 * channel. The parser cases run tables of text against expected entries, and the settings cases
 * fill the sources by hand or from a fake lookup and inspect the map that comes back. The channel
 * cases pass in a reader held on a semaphore, so the test decides when a read ends, and they pump
 * events until the reply callback has run.
 */
#include "host/desktop_system_proxy_channel.h"
#include "platform/engine/engine_messenger.h"

#include "tests/support/gateway_fixture.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace vexo;
using host::ProxyEntry;
using host::ProxySlots;

namespace {

// Puts all four fields into one line, so a failed slot comparison prints the whole entry. An
// enabled proxy on port 8080 reads "on proxy:8080 http".
std::string describe(const ProxyEntry &e)
{
    return (e.enabled ? "on " : "off ") + e.host.toStdString() + ":" + std::to_string(e.port) + " " + e.kind.toStdString();
}

// The kind defaults to "http" for the https slot as well: the tables below expect an https entry
// to carry the kind "http", and only socks entries name their own.
ProxyEntry on(const char *host, int port, const char *kind = "http")
{
    return ProxyEntry{true, QString::fromUtf8(host), port, QString::fromUtf8(kind)};
}

// An unfilled http or https slot is compared with the default entry, while an unfilled socks slot
// must still say "socks" as its kind, hence two separate constants.
const ProxyEntry offHttp{};
const ProxyEntry offSocks{false, {}, 0, QStringLiteral("socks")};

} // namespace

TEST(ProxyEndpoint, ParsesLikeTheSettingsDialogWrites)
{
    const struct
    {
        const char *text;
        std::optional<std::pair<const char *, int>> expected;
    } cases[] = {
        {"127.0.0.1:7890", std::pair{"127.0.0.1", 7890}},
        {"[::1]:8888", std::pair{"[::1]", 8888}},
        {"http://proxy:8080", std::pair{"http://proxy", 8080}},
        {"proxy: 8080", std::pair{"proxy", 8080}},
        {"proxy:8080abc", std::pair{"proxy", 8080}},
        {"proxy:70000", std::pair{"proxy", 70000}},
        {"proxy:+80", std::pair{"proxy", 80}},
        {"proxy:2147483647", std::pair{"proxy", 2147483647}},
        {"", std::nullopt},
        {"proxy", std::nullopt},
        {"proxy:", std::nullopt},
        {":8080", std::nullopt},
        {"proxy:0", std::nullopt},
        {"proxy:-1", std::nullopt},
        {"proxy:abc", std::nullopt},
        {"proxy:2147483648", std::nullopt},
        {"proxy:99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto parsed = host::parseProxyEndpoint(QString::fromUtf8(c.text), QStringLiteral("http"));
        // Has to be fatal, because the block below dereferences the expected pair whenever
        // something was parsed.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_TRUE(parsed->enabled) << c.text;
            EXPECT_EQ(parsed->host, QString::fromUtf8(c.expected->first)) << c.text;
            EXPECT_EQ(parsed->port, c.expected->second) << c.text;
        }
    }
}

TEST(ProxyServerList, FillsTheSlotsByScheme)
{
    // An entry without a scheme serves http and https but leaves socks alone, and a named scheme
    // wins over it in either order. In "https=secure:443;plain:3128" the plain entry gets only
    // http; in "plain:3128;http=other:8080" http goes to other while https stays with plain.
    // Scheme names must match exactly, so "HTTP" and "http " with a space fill nothing.
    const struct
    {
        const char *text;
        ProxyEntry http, https, socks;
    } cases[] = {
        {"127.0.0.1:7890", on("127.0.0.1", 7890), on("127.0.0.1", 7890), offSocks},
        {"http=proxy:8080;https=proxy:8443;socks=proxy:1080", on("proxy", 8080), on("proxy", 8443),
         on("proxy", 1080, "socks")},
        {"socks5=127.0.0.1:1080", offHttp, offHttp, on("127.0.0.1", 1080, "socks")},
        {"https=secure:443;plain:3128", on("plain", 3128), on("secure", 443), offSocks},
        {"plain:3128;http=other:8080", on("other", 8080), on("plain", 3128), offSocks},
        {"HTTP=proxy:8080", offHttp, offHttp, offSocks},
        {"ftp=proxy:21", offHttp, offHttp, offSocks},
        {"http =proxy:8080", offHttp, offHttp, offSocks},
        {"proxy:8080;", on("proxy", 8080), on("proxy", 8080), offSocks},
        {";;", offHttp, offHttp, offSocks},
    };
    for (const auto &c : cases) {
        // The parser fills the slots it is given, so each row starts with new ones; otherwise an
        // entry from an earlier row could stand in a slot this text does not mention.
        ProxySlots proxySlots;
        host::parseProxyServerList(QString::fromUtf8(c.text), proxySlots);
        EXPECT_EQ(describe(proxySlots.http), describe(c.http)) << c.text;
        EXPECT_EQ(describe(proxySlots.https), describe(c.https)) << c.text;
        EXPECT_EQ(describe(proxySlots.socks), describe(c.socks)) << c.text;
    }
}

TEST(ProxyBypassList, KeepsEntriesAsConfigured)
{
    // Empty pieces between semicolons are dropped, and "<local>" stays as plain text.
    EXPECT_EQ(host::parseBypassList(QStringLiteral("localhost;*.local;;<local>")),
              (QStringList{"localhost", "*.local", "<local>"}));
    // Entries are not trimmed: the space after the semicolon stays part of " b".
    EXPECT_EQ(host::parseBypassList(QStringLiteral("a; b")), (QStringList{"a", " b"}));
    EXPECT_TRUE(host::parseBypassList(QStringLiteral(";;")).isEmpty());
}

namespace {

// The lookups are dereferenced unchecked, so the answer must hold a bypassHosts list made up of
// strings.
QStringList bypassOf(const engine::StandardValue &answer)
{
    QStringList hosts;
    for (const auto &v : *answer.find(QStringLiteral("bypassHosts"))->asList())
        hosts << *v.asString();
    return hosts;
}

QString httpHostOf(const engine::StandardValue &answer)
{
    return *answer.find(QStringLiteral("http"))->find(QStringLiteral("host"))->asString();
}

} // namespace

TEST(SystemProxySettings, SourcesAreConsultedInOrder)
{
    // Only the stored server is set here, to show that "stored:1" does not reach the answer while
    // the proxy is not enabled.
    os::InternetProxySources off;
    off.storedProxyServer = QStringLiteral("stored:1");
    const engine::StandardValue none = host::readSystemProxySettings(off);
    ASSERT_TRUE(none.isMap());
    // The map keeps its full shape with the proxy off: http, https, socks and bypassHosts are all
    // present, so a reader can look up any of them.
    EXPECT_EQ(none.asMap()->size(), 4u);
    EXPECT_EQ(*none.find(QStringLiteral("http"))->find(QStringLiteral("enabled")), engine::StandardValue(false));
    EXPECT_EQ(*none.find(QStringLiteral("socks"))->find(QStringLiteral("kind")), engine::StandardValue("socks"));
    EXPECT_EQ(*none.find(QStringLiteral("https"))->find(QStringLiteral("port")), engine::StandardValue(0));
    EXPECT_TRUE(bypassOf(none).isEmpty());

    // Service and stored values differ throughout, so the host and the bypass entries tell which
    // source was used.
    os::InternetProxySources service;
    service.enabled = true;
    service.serviceAnswered = true;
    service.serviceProxy = QStringLiteral("service:8080");
    service.serviceBypass = QStringLiteral("a;b");
    service.storedProxyServer = QStringLiteral("stored:1");
    service.storedProxyOverride = QStringLiteral("c");
    engine::StandardValue answer = host::readSystemProxySettings(service);
    EXPECT_EQ(httpHostOf(answer), QStringLiteral("service"));
    EXPECT_EQ(bypassOf(answer), (QStringList{"a", "b"}));

    // No usable service entry: the stored text is read; a service bypass keeps the stored one unread.
    service.serviceProxy = QStringLiteral("HTTP=service:8080");
    // The capital "HTTP" matches no scheme, so this service text is not empty and still fills no
    // slot, which is what sends the reader on to "stored:1".
    answer = host::readSystemProxySettings(service);
    EXPECT_EQ(httpHostOf(answer), QStringLiteral("stored"));
    EXPECT_EQ(bypassOf(answer), (QStringList{"a", "b"}));

    // A lone semicolon parses to an empty list, so the stored entry "c" is used: what counts is
    // the parsed entries, not whether the text is empty.
    service.serviceBypass = QStringLiteral(";");
    EXPECT_EQ(bypassOf(host::readSystemProxySettings(service)), QStringList{"c"});

    // The port goes out as a 32-bit integer.
    EXPECT_TRUE(answer.find(QStringLiteral("http"))->find(QStringLiteral("port"))->isInt32());
}

TEST(SystemProxySettings, DesktopSettingsBecomeTheServiceAnswer)
{
    // Answers in the textual form of the gsettings tool: strings in single quotes, numbers bare,
    // lists in brackets. A key not named here gives a quoted empty string, which is how https ends
    // up without a host and is expected to be off.
    const auto gsettings = [](const QString &schema, const QString &key) -> std::optional<QString> {
        const QString k = schema + QLatin1Char(' ') + key;
        if (k == QLatin1String("org.gnome.system.proxy mode"))
            return QStringLiteral("'manual'");
        if (k == QLatin1String("org.gnome.system.proxy.http host"))
            return QStringLiteral("'proxy.lan'");
        if (k == QLatin1String("org.gnome.system.proxy.http port"))
            return QStringLiteral("3128");
        if (k == QLatin1String("org.gnome.system.proxy.socks host"))
            return QStringLiteral("''");
        if (k == QLatin1String("org.gnome.system.proxy ignore-hosts"))
            return QStringLiteral("['localhost', '127.0.0.0/8']");
        return QStringLiteral("''");
    };
    // The quotes and brackets have to be gone by the time the sources are read: 'proxy.lan' with
    // 3128 becomes the http host, and the bracketed list becomes two bypass entries.
    const auto sources = os::desktopProxySources(gsettings);
    ASSERT_TRUE(sources);
    const engine::StandardValue answer = host::readSystemProxySettings(*sources);
    EXPECT_EQ(httpHostOf(answer), QStringLiteral("proxy.lan"));
    EXPECT_EQ(*answer.find(QStringLiteral("https"))->find(QStringLiteral("enabled")), engine::StandardValue(false));
    EXPECT_EQ(bypassOf(answer), (QStringList{"localhost", "127.0.0.0/8"}));

    // With the mode at 'none' there are no sources at all, rather than sources marked as disabled.
    EXPECT_FALSE(os::desktopProxySources([](const QString &, const QString &) -> std::optional<QString> {
        return QStringLiteral("'none'");
    }));
}

// The desktop's settings come from child processes; the window's thread goes on while they are read.
TEST(DesktopSystemProxyChannel, ReadsTheSettingsOffTheWindowsThreadAndAnswersWhenRead)
{
    engine::EngineMessenger messenger;
    QSemaphore release;
    // Written by the reading thread and polled by this one, hence atomic; null means that no read
    // has begun.
    std::atomic<QThread *> readOn{nullptr};
    // Declared after the semaphore and the atomic that the reader captures by reference, so the
    // channel is destroyed before them.
    const host::DesktopSystemProxyChannel channel(messenger.nativeSide(), [&] {
        readOn = QThread::currentThread();
        // Bounded, so a read on the window's thread fails the case instead of hanging it.
        release.tryAcquire(1, 3000);
        os::InternetProxySources sources;
        sources.enabled = true;
        sources.serviceAnswered = true;
        sources.serviceProxy = QStringLiteral("proxy.lan:3128");
        return sources;
    });

    bool answered = false;
    engine::StandardValue value;
    engine::MethodChannel app(messenger.appSide(), QString::fromLatin1(host::kDesktopSystemProxyChannel));
    // Every kind of reply sets the flag, so a wrong one ends the wait below instead of letting it
    // run out.
    app.invokeMethod(QStringLiteral("getSettings"), {},
                     {[&](const engine::StandardValue &v) { value = v, answered = true; },
                      [&](const engine::MethodError &) { answered = true; }, [&] { answered = true; }});
    // From here until the release the reader is held at the semaphore, and only in that span does
    // the check for an early answer mean anything.
    ASSERT_TRUE(vexo::test::waitUntil([&] { return readOn.load() != nullptr; }));
    EXPECT_NE(readOn.load(), QThread::currentThread());
    EXPECT_FALSE(answered) << "answered before the settings were read";
    release.release();
    ASSERT_TRUE(vexo::test::waitUntil([&] { return answered; }));
    EXPECT_EQ(httpHostOf(value), QStringLiteral("proxy.lan"));
}

// The main window's channel starts its first read as it is made: the app's first call, which its
// first request waits for, takes that read's answer (waiting while it runs); later calls read afresh.
TEST(DesktopSystemProxyChannel, AReadBegunWithTheChannelAnswersTheFirstCallAndLaterCallsReadAfresh)
{
    engine::EngineMessenger messenger;
    QSemaphore release;
    std::atomic<int> reads{0};
    const host::DesktopSystemProxyChannel channel(
        messenger.nativeSide(),
        [&] {
            // The count goes into the host name, so proxy1.lan or proxy2.lan shows which read an
            // answer came from.
            const int read = ++reads;
            // Only the first read is held back; nothing releases the semaphore a second time, so a
            // later read would sit out the whole timeout.
            if (read == 1)
                release.tryAcquire(1, 3000);
            os::InternetProxySources sources;
            sources.enabled = true;
            sources.serviceAnswered = true;
            sources.serviceProxy = QStringLiteral("proxy%1.lan:3128").arg(read);
            return sources;
        },
        true);
    ASSERT_TRUE(vexo::test::waitUntil([&] { return reads.load() == 1; })) << "nothing read before the first call";

    engine::MethodChannel app(messenger.appSide(), QString::fromLatin1(host::kDesktopSystemProxyChannel));
    // The value and the flag are captured by reference for a reply that comes later, so the caller
    // keeps both alive until then.
    const auto ask = [&](engine::StandardValue &value, bool &answered) {
        app.invokeMethod(QStringLiteral("getSettings"), {},
                         {[&](const engine::StandardValue &v) { value = v, answered = true; },
                          [&](const engine::MethodError &) { answered = true; }, [&] { answered = true; }});
    };
    bool firstAnswered = false;
    engine::StandardValue first;
    ask(first, firstAnswered);
    // Here running out of time is the pass: events are pumped for a while and no answer may turn
    // up while the read is held.
    EXPECT_FALSE(vexo::test::waitUntil([&] { return firstAnswered; }, 200)) << "answered before the read ended";
    release.release();
    ASSERT_TRUE(vexo::test::waitUntil([&] { return firstAnswered; }));
    EXPECT_EQ(httpHostOf(first), QStringLiteral("proxy1.lan"));
    // Still one read, so the answer came from the read begun with the channel and not from one
    // started by the call.
    EXPECT_EQ(reads.load(), 1) << "the first call read again";

    bool secondAnswered = false;
    engine::StandardValue second;
    ask(second, secondAnswered);
    ASSERT_TRUE(vexo::test::waitUntil([&] { return secondAnswered; }));
    EXPECT_EQ(httpHostOf(second), QStringLiteral("proxy2.lan"));
}
