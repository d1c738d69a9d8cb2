#include "network/http_manager.h"
#include "tools/gateway/gateway_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

namespace {
const QString kPath = QStringLiteral("/__control/health");
}

// A bare GET to the stand-in on loopback, carrying the same headers the manager writes: the floor the
// manager's overhead (interceptor chain, header merge, time-out timers, decoding) is measured against.
static void BM_HttpGetBare(benchmark::State &state)
{
    vexo::gateway::GatewayServer server;
    if (!server.listenLocal(0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    QNetworkAccessManager nam;
    QNetworkRequest request(server.baseUrl().resolved(QUrl(kPath)));
    const std::pair<const char *, const char *> headers[] = {
        {"x-platform-type", "5"},        {"x-client-type", "windows"},     {"x-client-ver", "1.0.0"},
        {"accept-language", "zh-CN"},    {"x-user-id", "10001"},           {"x-user-token", "token"},
        {"x-user-timezone", "Asia/Shanghai"}, {"X-Environment-Region", "domestic"}, {"X-Trace", "bench"}};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
    }
}
BENCHMARK(BM_HttpGetBare)->Unit(benchmark::kMicrosecond);

// The same GET through the interceptor chain, header merge and response decoding (keep within 5 %).
static void BM_HttpGetManager(benchmark::State &state)
{
    vexo::gateway::GatewayServer server;
    if (!server.listenLocal(0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    vexo::HttpHooks hooks;
    hooks.headers.languageTag = [] { return QStringLiteral("zh-CN"); };
    hooks.headers.timeZone = [] { return QStringLiteral("Asia/Shanghai"); };
    hooks.headers.userId = [] { return QStringLiteral("10001"); };
    hooks.headers.userToken = [] { return QStringLiteral("token"); };
    hooks.headers.appVersion = [] { return QStringLiteral("1.0.0"); };
    const QString base = server.baseUrl().toString();
    vexo::HttpManager http([base] { return vexo::HttpConfig{base}; }, hooks);
    http.refreshHeaderCache();
    vexo::HttpOptions options;
    options.headers = {{QStringLiteral("X-Trace"), QStringLiteral("bench")}};
    for (auto _ : state) {
        vexo::HttpResult result = QCoro::waitFor(http.get(kPath, {.options = options}));
        if (!result.ok()) {
            state.SkipWithError("request failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_HttpGetManager)->Unit(benchmark::kMicrosecond);
