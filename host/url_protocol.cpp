/*
 * Derives the names that separate starts must agree on: the lock and hand-over name, and the URL
 * scheme that is both registered and looked for on the command line. commandLineArguments()
 * supplies the list that findProtocolUrlArgument() searches. Registration writes the hive keys
 * first and adds the desktop's URL handler only if that succeeded.
 */
#include "host/url_protocol.h"

#include "host/host_constants.h"
#include "platform/os/registry_hive.h"
#include "platform/os/url_handler_registration.h"

#include <QStringDecoder>

namespace vexo::host {

QString singleInstanceMutexName()
{
    return QStringLiteral("Local\\VexoDesktop.") + QLatin1String(kBuildFlavour) + QStringLiteral(".SingleInstance");
}

QString urlScheme()
{
    // Case and surrounding blanks do not matter, so " Overseas " matches; an unset variable or
    // another value selects kUrlScheme.
    const bool overseas =
        qEnvironmentVariable(kMarketRunVariable).trimmed().toLower() == QLatin1String("overseas");
    return QLatin1String(overseas ? kOverseasUrlScheme : kUrlScheme);
}

bool startsWithProtocolScheme(const QString &argument)
{
    return argument.startsWith(urlScheme() + QStringLiteral("://"), Qt::CaseSensitive);
}

QString findProtocolUrlArgument(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (startsWithProtocolScheme(argument))
            return argument;
    }
    return {};
}

QString urlProtocolCommand(const QString &executablePath)
{
    // The quotes keep a path with spaces in one piece: /opt/my app/host becomes "/opt/my app/host"
    // "%1".
    return QLatin1Char('"') + executablePath + QStringLiteral("\" \"%1\"");
}

bool writeUrlProtocolKeys(vexo::os::RegistryHive &hive, const QString &scheme, const QString &executablePath)
{
    const QString key = QStringLiteral("Software\\Classes\\") + scheme;
    const auto text = [](QString value) {
        vexo::os::RegistryValue v;
        v.text = std::move(value);
        return v;
    };
    // The three values in one rewrite of the hive file.
    return hive.setValues({
        {key, QString(), text(QStringLiteral("URL:") + scheme)},
        {key, QStringLiteral("URL Protocol"), text(QString())},
        {key + QStringLiteral("\\shell\\open\\command"), QString(), text(urlProtocolCommand(executablePath))},
    });
}

void registerUrlProtocol(const QString &executablePath)
{
    // Mirrors the fixed-size path buffer: a path that fills it may be cut, so it is not used.
    if (executablePath.isEmpty() || executablePath.size() >= kExecutablePathBuffer)
        return;
    vexo::os::RegistryHive hive = vexo::os::RegistryHive::open(vexo::os::RegistryRoot::CurrentUser);
    const QString scheme = urlScheme();
    if (writeUrlProtocolKeys(hive, scheme, executablePath))
        vexo::os::registerDesktopUrlHandler(scheme, executablePath);
}

QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        // A new decoder for each argument keeps one argument's error from marking the next. An
        // invalid argument still takes its place in the list, so argv[3] is at index 2 whatever
        // came before it.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(QByteArray(argv[i]));
        arguments << (decoder.hasError() ? QString() : text);
    }
    return arguments;
}

} // namespace vexo::host
