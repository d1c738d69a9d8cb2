#include "network/http_manager.h"
#include "tools/gateway/gateway_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {
const QString kPath = QStringLiteral("/__control/health");

// Counts the events the main thread's loop hands out while a benchmark runs: each posted event is a
// wake-up and a trip through the loop, so the manager's extra ones show beside the bare request's.
class DeliveredEvents : public QObject
{
public:
    DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredEvents() override { QCoreApplication::instance()->removeEventFilter(this); }

    void report(benchmark::State &state) const
    {
        const auto perRequest = [&](qint64 n) { return benchmark::Counter(double(n) / double(state.iterations())); };
        state.counters["calls"] = perRequest(m_calls);
        state.counters["deferredDeletes"] = perRequest(m_deletes);
        state.counters["timers"] = perRequest(m_timers);
        state.counters["socketEvents"] = perRequest(m_sockets);
        state.counters["otherEvents"] = perRequest(m_other);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MetaCall: ++m_calls; break;
        case QEvent::DeferredDelete: ++m_deletes; break;
        case QEvent::Timer: ++m_timers; break;
        case QEvent::SockAct: ++m_sockets; break;
        default: ++m_other; break;
        }
        return false;
    }

private:
    qint64 m_calls = 0;
    qint64 m_deletes = 0;
    qint64 m_timers = 0;
    qint64 m_sockets = 0;
    qint64 m_other = 0;
};

// The CPU time of the whole process per request: the benchmark's own CPU column is the main thread's,
// and the access manager's network thread does its share of every request.
class ProcessCpu
{
public:
    ProcessCpu() : m_start(now()) {}
    void report(benchmark::State &state) const
    {
        state.counters["processCpuUs"] = benchmark::Counter((now() - m_start) * 1e6 / double(state.iterations()));
    }

private:
    static double now()
    {
        timespec time{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    }
    double m_start;
};
} // namespace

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
    DeliveredEvents events;
    const ProcessCpu cpu;
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
    }
    events.report(state);
    cpu.report(state);
}
BENCHMARK(BM_HttpGetBare)->Unit(benchmark::kMicrosecond);
// A fixed number of requests, so that two processes timed whole from outside did the same work.
BENCHMARK(BM_HttpGetBare)->Name("BM_HttpGetBare/requests:3000")->Iterations(3000)->Unit(benchmark::kMicrosecond);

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
    DeliveredEvents events;
    const ProcessCpu cpu;
    for (auto _ : state) {
        vexo::HttpResult result = QCoro::waitFor(http.get(kPath, {.options = options}));
        if (!result.ok()) {
            state.SkipWithError("request failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    events.report(state);
    cpu.report(state);
}
BENCHMARK(BM_HttpGetManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HttpGetManager)->Name("BM_HttpGetManager/requests:3000")->Iterations(3000)->Unit(benchmark::kMicrosecond);
