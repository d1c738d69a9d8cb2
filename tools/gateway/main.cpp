/*
 * Starts the gateway from its command line and runs it until the event loop ends. The order
 * matters: seeding and stored state come before the listeners, the certificate file after the
 * https listener has made its certificate, and the two address lines last, once everything is
 * ready. Exit code 2 reports a bad plain port or state folder, 1 a listener or certificate file
 * that failed.
 */
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/routes/app_update_routes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexo-gateway"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(portOption);
    QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Start with the demo users and data."));
    parser.addOption(seedOption);
    QCommandLineOption forceUpdateOption(QStringLiteral("force-update"),
                                         QStringLiteral("Answer every version check with a forced update."));
    parser.addOption(forceUpdateOption);
    QCommandLineOption stateOption(QStringLiteral("state"),
                                   QStringLiteral("Keep accounts, sessions and meetings in this folder across restarts."),
                                   QStringLiteral("DIR"));
    parser.addOption(stateOption);
    QCommandLineOption tlsPortOption(QStringLiteral("tls-port"),
                                     QStringLiteral("Port of the https listener on 127.0.0.1 (0 picks a free one)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(tlsPortOption);
    QCommandLineOption caFileOption(QStringLiteral("ca-file"),
                                    QStringLiteral("Write the https listener's certificate (PEM) to this file."),
                                    QStringLiteral("FILE"));
    parser.addOption(caFileOption);
    // Ends the process itself on --help or an unknown option.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Checked before the cast to 16 bits: 65536 would otherwise wrap to 0 and quietly pick a free
    // port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "vexo-gateway: bad port '%s'\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    // Created after the application object, which its timers and sockets need, and therefore
    // destroyed before it.
    vexo::gateway::GatewayServer server;
    server.setSeeded(parser.isSet(seedOption));
    // Restoring before listening means that no client can meet a server that lacks its earlier
    // sessions.
    if (parser.isSet(stateOption) && !server.setStateFolder(parser.value(stateOption))) {
        std::fprintf(stderr, "vexo-gateway: cannot use the state folder '%s'\n", qPrintable(parser.value(stateOption)));
        return 2;
    }
    if (!server.listenLocal(static_cast<quint16>(port))) {
        std::fprintf(stderr, "vexo-gateway: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The https listener starts even without --tls-port, whose default of 0 picks a free port. The
    // value is checked only now, when the plain listener is already bound.
    const uint tlsPort = parser.value(tlsPortOption).toUInt(&ok);
    if (!ok || tlsPort > 65535 || !server.listenLocalTls(static_cast<quint16>(tlsPort))) {
        std::fprintf(stderr, "vexo-gateway: cannot serve https on 127.0.0.1:%s\n", qPrintable(parser.value(tlsPortOption)));
        return 1;
    }
    if (parser.isSet(caFileOption)) {
        QFile caFile(parser.value(caFileOption));
        // Truncated because each run makes a new certificate, and an older, longer one must not
        // leave its tail behind.
        if (!caFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || caFile.write(server.certificatePem()) < 0) {
            std::fprintf(stderr, "vexo-gateway: cannot write %s\n", qPrintable(caFile.fileName()));
            return 1;
        }
    }
    // Still in time although both listeners are bound: requests are handled only once app.exec()
    // runs.
    if (parser.isSet(forceUpdateOption))
        vexo::gateway::forceAppUpdate(server);
    std::printf("listening on http://127.0.0.1:%u\n", server.port());
    std::printf("https on %s\n", qPrintable(server.tlsBaseUrl().toString()));
    // Output to a pipe is buffered, so without the flush a program that waits for these lines to
    // learn the chosen ports could wait forever.
    std::fflush(stdout);
    return app.exec();
}
