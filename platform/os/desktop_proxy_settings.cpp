/*
 * Finds the user's manual proxy. The registry hive decides as soon as it holds a ProxyEnable
 * value, even one that says off; the desktop settings are asked only when that value is missing.
 * Both routes fill the same struct but different parts of it: the hive gives the stored texts, the
 * desktop gives the service texts with serviceAnswered set. The desktop route gets its lookup as a
 * function, so its text handling does not depend on a child process.
 */
#include "platform/os/desktop_proxy_settings.h"

#include "platform/os/registry_hive.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <functional>

namespace vexo::os {
namespace {

// gsettings prints text values in quotes: 'manual' becomes manual, while a bare number such as
// 8080 passes through unchanged.
QString unquote(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && (text.startsWith(QLatin1Char('\'')) || text.startsWith(QLatin1Char('"'))))
        text = text.mid(1, text.size() - 2);
    return text;
}

std::optional<QString> runGsettings(const QString &schema, const QString &key)
{
    // The program is searched for once per process, so a gsettings installed later is not noticed
    // until a restart.
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {QStringLiteral("get"), schema, key});
    // The limit holds for one key. A full reading of a manual proxy asks for eight keys one after
    // another, so a slow gsettings can add up to several such waits.
    if (!process.waitForFinished(2000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A text value that fits the reader's buffer (bytes including the terminator); else empty.
QString storedText(const RegistryHive &hive, const char *name, qint64 maxBytes)
{
    const std::optional<RegistryValue> v = hive.value(QString::fromLatin1(kInternetSettingsKey), QString::fromLatin1(name));
    // The size counts two bytes per character plus the terminator, so a limit of 4096 lets through
    // at most 2047 characters.
    if (!v || v->type != RegistryValue::Type::String || v->dataBytes() > maxBytes)
        return {};
    return v->text;
}

} // namespace

std::optional<InternetProxySources>
desktopProxySources(const std::function<std::optional<QString>(const QString &, const QString &)> &gsettingsGet)
{
    const QString base = QStringLiteral("org.gnome.system.proxy");
    const std::optional<QString> mode = gsettingsGet(base, QStringLiteral("mode"));
    // A failed lookup and any mode other than manual, automatic ones included, both mean there is
    // no manual proxy here.
    if (!mode || unquote(*mode) != QLatin1String("manual"))
        return std::nullopt;

    InternetProxySources sources;
    sources.enabled = true;
    sources.serviceAnswered = true;
    QStringList entries;
    const struct
    {
        const char *schema;
        const char *scheme;
    } proxySlots[] = {{"http", "http"}, {"https", "https"}, {"socks", "socks"}};
    for (const auto &entry : proxySlots) {
        const QString schema = base + QLatin1Char('.') + QLatin1String(entry.schema);
        const QString host = unquote(gsettingsGet(schema, QStringLiteral("host")).value_or(QString()));
        const QString port = gsettingsGet(schema, QStringLiteral("port")).value_or(QString()).trimmed();
        // An empty host means this scheme has no proxy. Host 'proxy' with port 8080 under http
        // gives http=proxy:8080, and the entries are later joined with semicolons.
        if (!host.isEmpty())
            entries << QLatin1String(entry.scheme) + QLatin1Char('=') + host + QLatin1Char(':') + port;
    }
    // With no host at all, serviceProxy stays unset rather than empty, though enabled and
    // serviceAnswered are still true.
    if (!entries.isEmpty())
        sources.serviceProxy = entries.join(QLatin1Char(';'));

    // ['localhost', '127.0.0.0/8'] -> localhost;127.0.0.0/8
    QString ignore = gsettingsGet(base, QStringLiteral("ignore-hosts")).value_or(QString()).trimmed();
    // An empty list is printed with its type in front, as @as []. Without the prefix it is a plain
    // [] that yields no hosts, and serviceBypass stays unset.
    if (ignore.startsWith(QLatin1String("@as ")))
        ignore = ignore.mid(4);
    if (ignore.startsWith(QLatin1Char('[')) && ignore.endsWith(QLatin1Char(']'))) {
        QStringList hosts;
        for (const QString &item : ignore.mid(1, ignore.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            hosts << unquote(item);
        if (!hosts.isEmpty())
            sources.serviceBypass = hosts.join(QLatin1Char(';'));
    }
    return sources;
}

InternetProxySources readInternetProxySources()
{
    const RegistryHive hive = RegistryHive::open(RegistryRoot::CurrentUser);
    const std::optional<RegistryValue> enable =
        hive.value(QString::fromLatin1(kInternetSettingsKey), QStringLiteral("ProxyEnable"));
    // The presence of the value decides, not its content: a stored 0 returns here with enabled
    // false and keeps the desktop settings from being read.
    if (enable) {
        InternetProxySources sources;
        // Four bytes, type not checked: a text value reads as 0.
        sources.enabled = enable->type == RegistryValue::Type::Dword && enable->number != 0;
        sources.storedProxyServer = storedText(hive, "ProxyServer", 4096);
        sources.storedProxyOverride = storedText(hive, "ProxyOverride", 16384);
        return sources;
    }
    if (std::optional<InternetProxySources> desktop = desktopProxySources(runGsettings))
        return *desktop;
    return {};
}

} // namespace vexo::os
