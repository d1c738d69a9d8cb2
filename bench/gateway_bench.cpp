/*
 * Starts a server inside the benchmark's own process and times GETs sent to it strictly one after
 * another, each waited out in a local event loop.
 */
#include "tools/gateway/gateway_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

// Round trip of one GET to the stand-in on loopback: the floor every HTTP benchmark compares with.
static void BM_GatewayHealthRoundTrip(benchmark::State &state)
{
    vexo::gateway::GatewayServer server;
    if (!server.listenLocal(0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    QNetworkAccessManager nam;
    // Built once outside the timed loop, so resolving the URL is not counted in the round trip.
    const QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/__control/health"))));
    for (auto _ : state) {
        QNetworkReply *reply = nam.get(request);
        QEventLoop loop;
        // The reply emits finished from the event loop, not from inside get(), so connecting after
        // the send still catches it; a quit that came before exec() would be lost and the wait
        // would never end.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    }
}
BENCHMARK(BM_GatewayHealthRoundTrip)->Unit(benchmark::kMicrosecond);
