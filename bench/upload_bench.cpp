#include "common/clock.h"
#include "common/preference_store.h"
#include "network/http_manager.h"
#include "services/upload/oss_object_client.h"
#include "services/upload/oss_sts_credentials.h"
#include "services/upload/oss_v1_signer.h"
#include "services/upload/upload_service.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/object_store_state.h"

#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr qint64 kFileBytes = 100LL << 20;

QString writeBenchFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("upload.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) & 0xff);
    for (qint64 written = 0; written < kFileBytes; written += block.size())
        file.write(block);
    return path;
}

// One signed PUT of the file by the curl program to the same store: the plain transfer the
// multipart upload is held against. Seconds, or a negative value when curl is missing or failed.
double curlPutSeconds(const QUrl &baseUrl, const vexo::gateway::ObjectStoreState::Credentials &issued, const QString &path)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return -1;
    vexo::OssRequest request{"PUT", vexo::gateway::ObjectStoreState::kBucket, QStringLiteral("bench/curl.bin"), {},
                             {{QStringLiteral("content-type"), QStringLiteral("application/octet-stream")}}};
    vexo::oss_v1::sign(request, {issued.accessKeyId, issued.accessKeySecret, issued.securityToken, issued.expirationMs},
                       QDateTime::currentMSecsSinceEpoch());
    QStringList arguments{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                          QStringLiteral("%{http_code}"), QStringLiteral("-T"), path, QStringLiteral("-H"),
                          QStringLiteral("Expect:")};
    for (const auto &[name, value] : request.headers)
        arguments << QStringLiteral("-H") << name + QStringLiteral(": ") + value;
    arguments << baseUrl.toString() + QLatin1Char('/') + request.bucket + QLatin1Char('/') + request.objectKey;

    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(curl, arguments);
    if (!process.waitForFinished(300'000))
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return process.readAllStandardOutput().trimmed() == "200" ? seconds : -1;
}

// The stand-in's store on a thread of its own (as a real one runs apart from the client, and from
// curl, which is a process of its own), a signed-in user, the 100 MiB file and the client's
// upload service over them.
class UploadBenchRig
{
public:
    UploadBenchRig()
    {
        m_storeThread.start();
        m_server = new vexo::gateway::GatewayServer; // deleted on its own thread in the destructor
        m_server->moveToThread(&m_storeThread);
        onStore([&] { m_listening = m_server->listenLocal(0); });
        if (!m_listening)
            return;
        m_path = writeBenchFile(m_dir);
        QString token;
        onStore([&] { token = m_server->areaState<vexo::gateway::AccountState>().issueToken(m_user, 5); });
        onStore([&] { m_baseUrl = m_server->baseUrl(); });
        vexo::HttpHooks hooks;
        hooks.headers.userId = [user = m_user] { return user; };
        hooks.headers.userToken = [token] { return token; };
        m_http = std::make_unique<vexo::HttpManager>(
            [baseUrl = m_baseUrl] {
                vexo::HttpConfig config;
                config.baseUrl = baseUrl.toString();
                return config;
            },
            hooks);
        m_http->refreshHeaderCache();
        m_prefs = std::make_unique<vexo::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
        m_credentials = std::make_unique<vexo::OssStsCredentialsService>(*m_http, m_clock);
        m_objectStore = std::make_unique<vexo::OssObjectClient>(m_baseUrl);
        m_service = std::make_unique<vexo::UploadService>(
            vexo::UploadEnvironment{*m_http, *m_prefs, *m_credentials, *m_objectStore, m_clock},
            [user = m_user] { return std::optional<QString>(user); });
    }

    ~UploadBenchRig()
    {
        m_service.reset();
        onStore([server = m_server] { server->deleteLater(); }); // runs once its thread ends
        m_storeThread.quit();
        m_storeThread.wait();
    }

    UploadBenchRig(const UploadBenchRig &) = delete;
    UploadBenchRig &operator=(const UploadBenchRig &) = delete;

    [[nodiscard]] bool ready() const { return m_listening && !m_path.isEmpty(); }

    // Seconds of one multipart upload through UploadService, or a negative value when it failed.
    double multipartSeconds()
    {
        QElapsedTimer timer;
        timer.start();
        const auto result = QCoro::waitFor(m_service->uploadFile(QStringLiteral("application/octet-stream"),
                                                                 QStringLiteral("upload.bin"), m_path));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        clearStore();
        return result ? seconds : -1;
    }

    // Seconds of one signed PUT of the file by curl, or a negative value when it failed.
    double curlSeconds()
    {
        vexo::gateway::ObjectStoreState::Credentials issued;
        onStore([&] {
            issued = m_server->areaState<vexo::gateway::ObjectStoreState>().issue(m_user, QDateTime::currentMSecsSinceEpoch());
        });
        const double seconds = curlPutSeconds(m_baseUrl, issued, m_path);
        clearStore();
        return seconds;
    }

    // The pages the store's thread has taken fresh from the system so far.
    [[nodiscard]] long storeFaults()
    {
        long faults = 0;
        onStore([&] {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            faults = long(usage.ru_minflt);
        });
        return faults;
    }

private:
    void onStore(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(m_server, work, Qt::BlockingQueuedConnection);
    }

    void clearStore()
    {
        onStore([server = m_server] {
            server->clearRequestLog();
            server->areaState<vexo::gateway::ObjectStoreState>().objects.clear();
        });
    }

    QThread m_storeThread;
    vexo::gateway::GatewayServer *m_server = nullptr;
    bool m_listening = false;
    QTemporaryDir m_dir;
    QString m_path;
    const QString m_user = QStringLiteral("bench-user");
    QUrl m_baseUrl;
    vexo::SystemClock m_clock;
    std::unique_ptr<vexo::HttpManager> m_http;
    std::unique_ptr<vexo::PreferenceStore> m_prefs;
    std::unique_ptr<vexo::OssStsCredentialsService> m_credentials;
    std::unique_ptr<vexo::OssObjectClient> m_objectStore;
    std::unique_ptr<vexo::UploadService> m_service;
};

double medianOfRounds(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

constexpr double kMebibytes = double(kFileBytes) / (1 << 20);

} // namespace

// 100 MiB through UploadService's multipart path to the stand-in on loopback, against a plain
// curl PUT of the same file, round by round ("vs_curl" is the median of the rounds' shares of
// curl's speed, "vs_curl_min" the lowest).
static void BM_MultipartUpload(benchmark::State &state)
{
    UploadBenchRig rig;
    if (!rig.ready()) {
        state.SkipWithError("cannot listen or write the file");
        return;
    }
    // Each round is one multipart upload and then one curl PUT, so both meet the same load; the
    // share is the median of the rounds' own shares.
    std::vector<double> multipartRates;
    std::vector<double> curlRates;
    std::vector<double> shares;
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return long(usage.ru_minflt);
    };
    for (auto _ : state) {
        const long f0 = faults();
        const long s0 = rig.storeFaults();
        const double multipartSeconds = rig.multipartSeconds();
        const long f1 = faults();
        const long s1 = rig.storeFaults();
        if (multipartSeconds < 0) {
            state.SkipWithError("upload failed");
            return;
        }
        state.PauseTiming();
        const double curlSeconds = rig.curlSeconds();
        const long curlFaults = faults() - f1;
        const long curlStoreFaults = rig.storeFaults() - s1;
        multipartRates.push_back(kMebibytes / multipartSeconds);
        if (curlSeconds > 0) {
            curlRates.push_back(kMebibytes / curlSeconds);
            shares.push_back(curlSeconds / multipartSeconds);
            // Each round's pair, for reading the rounds apart from their median, with the pages the
            // process took fresh from the system meanwhile (the store's side of curl's PUT included).
            // The store's thread's own share is named apart.
            std::fprintf(stderr,
                         "round %zu: multipart %.1f MiB/s (%ld page faults, %ld of them the store's), curl %.1f MiB/s "
                         "(%ld, %ld the store's), share %.2f\n",
                         shares.size(), multipartRates.back(), f1 - f0, s1 - s0, curlRates.back(), curlFaults,
                         curlStoreFaults, shares.back());
        }
        state.ResumeTiming();
    }
    state.counters["multipart_MiB_s"] = medianOfRounds(multipartRates);
    state.SetBytesProcessed(int64_t(multipartRates.size()) * kFileBytes);
    if (!shares.empty()) {
        state.counters["curl_MiB_s"] = medianOfRounds(curlRates);
        state.counters["vs_curl"] = medianOfRounds(shares);
        state.counters["vs_curl_min"] = *std::min_element(shares.begin(), shares.end());
        // Only in the first round do both sides meet the store's memory alike: the store's thread
        // then takes as many fresh pages for the parts as for curl's body. Later, the parts reuse
        // what the first round's parts freed, while curl's single 100 MiB body is mapped fresh on
        // every PUT, so later rounds charge curl for the store's memory and flatter the multipart side.
        state.counters["vs_curl_first"] = shares.front();
    }
}
BENCHMARK(BM_MultipartUpload)->Unit(benchmark::kMillisecond)->Iterations(5);

// One transfer of one kind per process, for timing the two kinds as whole processes side by side
// (the set-up, the same in both, cancels out of their difference): 0 the multipart upload, 1 the
// curl PUT. "MiB_s" is the transfer's own rate.
static void BM_UploadOneKind(benchmark::State &state)
{
    UploadBenchRig rig;
    if (!rig.ready()) {
        state.SkipWithError("cannot listen or write the file");
        return;
    }
    const bool multipart = state.range(0) == 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds = multipart ? rig.multipartSeconds() : rig.curlSeconds();
        if (seconds < 0) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.counters["MiB_s"] = kMebibytes / seconds;
}
BENCHMARK(BM_UploadOneKind)->Arg(0)->Arg(1)->ArgName("curl")->Unit(benchmark::kMillisecond)->Iterations(1);
