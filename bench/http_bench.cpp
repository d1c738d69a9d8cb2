#include "network/http_manager.h"
#include "tools/gateway/gateway_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <random>
#include <vector>

#include <sys/resource.h>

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
// The bare side: the request the manager would send, with the same headers, and one GET of it.
QNetworkRequest bareRequest(const vexo::gateway::GatewayServer &server)
{
    QNetworkRequest request(server.baseUrl().resolved(QUrl(kPath)));
    const std::pair<const char *, const char *> headers[] = {
        {"x-platform-type", "5"},        {"x-client-type", "windows"},     {"x-client-ver", "1.0.0"},
        {"accept-language", "zh-CN"},    {"x-user-id", "10001"},           {"x-user-token", "token"},
        {"x-user-timezone", "Asia/Shanghai"}, {"X-Environment-Region", "domestic"}, {"X-Trace", "bench"}};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

void bareGet(QNetworkAccessManager &nam, const QNetworkRequest &request)
{
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    benchmark::DoNotOptimize(reply->readAll());
}

// The manager's side: signed in, its header cache built, and the caller's one header of the bare side.
std::unique_ptr<vexo::HttpManager> benchManager(const vexo::gateway::GatewayServer &server)
{
    vexo::HttpHooks hooks;
    hooks.headers.languageTag = [] { return QStringLiteral("zh-CN"); };
    hooks.headers.timeZone = [] { return QStringLiteral("Asia/Shanghai"); };
    hooks.headers.userId = [] { return QStringLiteral("10001"); };
    hooks.headers.userToken = [] { return QStringLiteral("token"); };
    hooks.headers.appVersion = [] { return QStringLiteral("1.0.0"); };
    const QString base = server.baseUrl().toString();
    auto http = std::make_unique<vexo::HttpManager>([base] { return vexo::HttpConfig{base}; }, hooks);
    http->refreshHeaderCache();
    return http;
}

vexo::HttpOptions traceOptions()
{
    vexo::HttpOptions options;
    options.headers = {{QStringLiteral("X-Trace"), QStringLiteral("bench")}};
    return options;
}

// Both sides of a paired benchmark against one stand-in: a bare GET and the manager's GET of the same path.
struct BareAndManagedGets
{
    vexo::gateway::GatewayServer server;
    bool listening = server.listenLocal(0);
    QNetworkAccessManager nam;
    QNetworkRequest request = bareRequest(server);
    std::unique_ptr<vexo::HttpManager> http = benchManager(server);
    vexo::HttpOptions options = traceOptions();
    bool failed = false;

    void bare() { bareGet(nam, request); }
    void managed()
    {
        vexo::HttpResult result = QCoro::waitFor(http->get(kPath, {.options = options}));
        failed = failed || !result.ok();
        benchmark::DoNotOptimize(result);
    }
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
    const QNetworkRequest request = bareRequest(server);
    DeliveredEvents events;
    const ProcessCpu cpu;
    for (auto _ : state)
        bareGet(nam, request);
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
    const std::unique_ptr<vexo::HttpManager> http = benchManager(server);
    const vexo::HttpOptions options = traceOptions();
    DeliveredEvents events;
    const ProcessCpu cpu;
    for (auto _ : state) {
        vexo::HttpResult result = QCoro::waitFor(http->get(kPath, {.options = options}));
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

namespace {
// One side's cost over a block of requests: wall, the process's CPU, the main thread's CPU and how
// often the main thread went to sleep (each voluntary switch is one wait of its event loop).
struct BlockCost
{
    double wallUs = 0;
    double processCpuUs = 0;
    double mainCpuUs = 0;
    double mainSleeps = 0;
    // The block's median request: one late wake-up in a block moves its mean a lot, its median not.
    double medianWallUs = 0;
};

double cpuClockUs(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) * 1e6 + double(time.tv_nsec) * 1e-3;
}

long mainThreadSleeps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

template <typename Request>
BlockCost timeBlock(int requests, Request &&request)
{
    std::vector<double> each(static_cast<size_t>(requests));
    const auto wallStart = std::chrono::steady_clock::now();
    const double processStart = cpuClockUs(CLOCK_PROCESS_CPUTIME_ID);
    const double mainStart = cpuClockUs(CLOCK_THREAD_CPUTIME_ID);
    const long sleepsStart = mainThreadSleeps();
    auto requestStart = wallStart;
    for (int i = 0; i < requests; ++i) {
        request();
        const auto requestEnd = std::chrono::steady_clock::now();
        each[size_t(i)] = std::chrono::duration<double, std::micro>(requestEnd - requestStart).count();
        requestStart = requestEnd;
    }
    BlockCost cost;
    cost.wallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wallStart).count() / requests;
    cost.processCpuUs = (cpuClockUs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / requests;
    cost.mainCpuUs = (cpuClockUs(CLOCK_THREAD_CPUTIME_ID) - mainStart) / requests;
    cost.mainSleeps = double(mainThreadSleeps() - sleepsStart) / requests;
    cost.medianWallUs = quantile(std::move(each), 0.5);
    return cost;
}

} // namespace

// The manager against the bare request in one process: rounds of one block of requests on each side,
// in an order drawn anew each round, so load, frequency and the loop's timers fall on both alike.
// Reported per metric: the median of the per-round ratios (manager / bare) and its quartiles, the
// spread the aims must be read against, and each side's median cost per request.
static void BM_HttpGetManagerBesideBare(benchmark::State &state)
{
    // VEXO_HTTP_ROUNDS asks for more rounds than the smoke run's few, VEXO_HTTP_BLOCK for longer blocks:
    // a round's ratio then carries less of the moment's noise (a wake-up late, another process's turn).
    const auto fromEnvironment = [](const char *name, int fallback) {
        const int value = qEnvironmentVariableIntValue(name);
        return value > 0 ? value : fallback;
    };
    const int rounds = fromEnvironment("VEXO_HTTP_ROUNDS", int(state.range(0)));
    const int perBlock = fromEnvironment("VEXO_HTTP_BLOCK", int(state.range(1)));
    BareAndManagedGets gets;
    if (!gets.listening) {
        state.SkipWithError("cannot listen");
        return;
    }
    const auto bare = [&] { gets.bare(); };
    const auto managed = [&] { gets.managed(); };

    std::mt19937 coin(20261221);
    std::vector<double> wall, processCpu, mainCpu, medianWall;
    std::vector<double> bareWall, managerWall, bareSleeps, managerSleeps, bareMainCpu, managerMainCpu;
    for (auto _ : state) {
        // Connections open and code paged in on both sides before anything counts.
        timeBlock(perBlock, bare);
        timeBlock(perBlock, managed);
        for (int round = 0; round < rounds; ++round) {
            BlockCost b, m;
            if (coin() & 1) {
                b = timeBlock(perBlock, bare);
                m = timeBlock(perBlock, managed);
            } else {
                m = timeBlock(perBlock, managed);
                b = timeBlock(perBlock, bare);
            }
            wall.push_back(m.wallUs / b.wallUs);
            medianWall.push_back(m.medianWallUs / b.medianWallUs);
            processCpu.push_back(m.processCpuUs / b.processCpuUs);
            mainCpu.push_back(m.mainCpuUs / b.mainCpuUs);
            bareWall.push_back(b.wallUs);
            managerWall.push_back(m.wallUs);
            bareMainCpu.push_back(b.mainCpuUs);
            managerMainCpu.push_back(m.mainCpuUs);
            bareSleeps.push_back(b.mainSleeps);
            managerSleeps.push_back(m.mainSleeps);
        }
    }
    if (gets.failed) {
        state.SkipWithError("request failed");
        return;
    }
    const auto spread = [&](const char *name, const std::vector<double> &ratios) {
        state.counters[std::string(name) + "Median"] = quantile(ratios, 0.5);
        state.counters[std::string(name) + "Q1"] = quantile(ratios, 0.25);
        state.counters[std::string(name) + "Q3"] = quantile(ratios, 0.75);
    };
    spread("wallRatio", wall);
    // The same rounds read by each block's median request (the block means' ratio above stays as it was).
    spread("medianWallRatio", medianWall);
    // Both sides' time over all rounds: the whole run's ratio, which no single round's noise moves much.
    const auto sum = [](const std::vector<double> &values) { return std::accumulate(values.begin(), values.end(), 0.0); };
    state.counters["wallRatioOfTotals"] = sum(managerWall) / sum(bareWall);
    state.counters["mainCpuRatioOfTotals"] = sum(managerMainCpu) / sum(bareMainCpu);
    spread("processCpuRatio", processCpu);
    spread("mainCpuRatio", mainCpu);
    state.counters["bareWallUs"] = quantile(bareWall, 0.5);
    state.counters["managerWallUs"] = quantile(managerWall, 0.5);
    state.counters["bareMainCpuUs"] = quantile(bareMainCpu, 0.5);
    state.counters["managerMainCpuUs"] = quantile(managerMainCpu, 0.5);
    state.counters["bareSleeps"] = quantile(bareSleeps, 0.5);
    state.counters["managerSleeps"] = quantile(managerSleeps, 0.5);
}
// Rounds and requests per block.
BENCHMARK(BM_HttpGetManagerBesideBare)->Args({40, 40})->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
// What one request cost, seen from the main thread: its wall time, the events its loop handed out
// while it ran and how often the main thread went to sleep for it.
struct RequestCost
{
    double wallUs = 0;
    double events = 0;
    double sleeps = 0;
};

class EventCount : public QObject
{
public:
    EventCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    qint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

template <typename Request>
RequestCost timeRequest(const EventCount &events, Request &&request)
{
    const qint64 eventsStart = events.count;
    const long sleepsStart = mainThreadSleeps();
    const auto start = std::chrono::steady_clock::now();
    request();
    RequestCost cost;
    cost.wallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    cost.events = double(events.count - eventsStart);
    cost.sleeps = double(mainThreadSleeps() - sleepsStart);
    return cost;
}

double mean(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}
} // namespace

// The same pair with each request timed on its own: a bare and a managed request side by side, their
// order drawn anew for every pair, so both sides' distributions come from the same moments. Block
// means hide whether the manager's slow requests are its own or the machine's; the quantiles of each
// side (and their ratios) show it, and the slowest tenth's events and sleeps tell extra loop turns apart
// from a late wake-up. VEXO_HTTP_PAIRS sets the number of pairs; VEXO_HTTP_SAMPLES names a file that
// gets every pair's two times (bare, manager) for a closer look.
static void BM_HttpGetManagerBesideBarePerRequest(benchmark::State &state)
{
    const int pairs = qEnvironmentVariableIntValue("VEXO_HTTP_PAIRS") > 0 ? qEnvironmentVariableIntValue("VEXO_HTTP_PAIRS")
                                                                          : int(state.range(0));
    BareAndManagedGets gets;
    if (!gets.listening) {
        state.SkipWithError("cannot listen");
        return;
    }
    const auto bare = [&] { gets.bare(); };
    const auto managed = [&] { gets.managed(); };

    const EventCount events;
    std::mt19937 coin(20261221);
    std::vector<RequestCost> bareCosts, managerCosts;
    bareCosts.reserve(size_t(pairs));
    managerCosts.reserve(size_t(pairs));
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            bare();
            managed();
        }
        for (int i = 0; i < pairs; ++i) {
            if (coin() & 1) {
                bareCosts.push_back(timeRequest(events, bare));
                managerCosts.push_back(timeRequest(events, managed));
            } else {
                managerCosts.push_back(timeRequest(events, managed));
                bareCosts.push_back(timeRequest(events, bare));
            }
        }
    }
    if (gets.failed) {
        state.SkipWithError("request failed");
        return;
    }
    if (const QString path = qEnvironmentVariable("VEXO_HTTP_SAMPLES"); !path.isEmpty()) {
        if (FILE *file = std::fopen(path.toLocal8Bit().constData(), "w")) {
            std::fprintf(file, "bareUs managerUs bareEvents managerEvents bareSleeps managerSleeps\n");
            for (size_t i = 0; i < bareCosts.size(); ++i)
                std::fprintf(file, "%.2f %.2f %.0f %.0f %.0f %.0f\n", bareCosts[i].wallUs, managerCosts[i].wallUs,
                             bareCosts[i].events, managerCosts[i].events, bareCosts[i].sleeps, managerCosts[i].sleeps);
            std::fclose(file);
        }
    }
    const auto walls = [](const std::vector<RequestCost> &costs) {
        std::vector<double> values;
        for (const RequestCost &cost : costs)
            values.push_back(cost.wallUs);
        return values;
    };
    const std::vector<double> bareWall = walls(bareCosts), managerWall = walls(managerCosts);
    const std::pair<const char *, double> quantiles[] = {{"P50", 0.5}, {"P75", 0.75}, {"P90", 0.9}, {"P99", 0.99}};
    for (const auto &[name, q] : quantiles) {
        const double b = quantile(bareWall, q), m = quantile(managerWall, q);
        state.counters[std::string("bareUs") + name] = b;
        state.counters[std::string("managerUs") + name] = m;
        state.counters[std::string("wallRatio") + name] = m / b;
    }
    state.counters["wallRatioOfMeans"] = mean(managerWall) / mean(bareWall);
    // The slowest tenth of each side: how many events and sleeps its requests took, against the side's whole.
    const auto slowest = [](const std::vector<RequestCost> &costs, const std::vector<double> &wall, double RequestCost::*field) {
        const double bar = quantile(wall, 0.9);
        std::vector<double> slow, all;
        for (const RequestCost &cost : costs) {
            all.push_back(cost.*field);
            if (cost.wallUs >= bar)
                slow.push_back(cost.*field);
        }
        return std::pair{mean(all), mean(slow)};
    };
    const auto [bareEvents, bareSlowEvents] = slowest(bareCosts, bareWall, &RequestCost::events);
    const auto [managerEvents, managerSlowEvents] = slowest(managerCosts, managerWall, &RequestCost::events);
    const auto [bareSleeps, bareSlowSleeps] = slowest(bareCosts, bareWall, &RequestCost::sleeps);
    const auto [managerSleeps, managerSlowSleeps] = slowest(managerCosts, managerWall, &RequestCost::sleeps);
    state.counters["bareEvents"] = bareEvents;
    state.counters["bareSlowEvents"] = bareSlowEvents;
    state.counters["managerEvents"] = managerEvents;
    state.counters["managerSlowEvents"] = managerSlowEvents;
    state.counters["bareSleeps"] = bareSleeps;
    state.counters["bareSlowSleeps"] = bareSlowSleeps;
    state.counters["managerSleeps"] = managerSleeps;
    state.counters["managerSlowSleeps"] = managerSlowSleeps;
}
// Pairs of requests.
BENCHMARK(BM_HttpGetManagerBesideBarePerRequest)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);
