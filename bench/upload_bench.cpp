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
#include <QScopeGuard>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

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

} // namespace

// 100 MiB through UploadService's multipart path to the stand-in on loopback, against a plain
// curl PUT of the same file, round by round ("vs_curl" is the median of the rounds' shares of
// curl's speed, "vs_curl_min" the lowest).
static void BM_MultipartUpload(benchmark::State &state)
{
    // The store runs on a thread of its own, as a real one runs apart from the client (and from
    // curl, which is a process of its own).
    QThread storeThread;
    storeThread.start();
    auto *server = new vexo::gateway::GatewayServer; // deleted on its own thread below
    server->moveToThread(&storeThread);
    const auto onStore = [server](const std::function<void()> &work) {
        QMetaObject::invokeMethod(server, work, Qt::BlockingQueuedConnection);
    };
    const auto stopStore = qScopeGuard([&] {
        onStore([server] { server->deleteLater(); }); // runs once its thread ends
        storeThread.quit();
        storeThread.wait();
    });
    bool listening = false;
    onStore([&] { listening = server->listenLocal(0); });
    if (!listening) {
        state.SkipWithError("cannot listen");
        return;
    }
    QTemporaryDir dir;
    const QString path = writeBenchFile(dir);
    const QString user = QStringLiteral("bench-user");
    QString token;
    onStore([&] { token = server->areaState<vexo::gateway::AccountState>().issueToken(user, 5); });
    QUrl baseUrl;
    onStore([&] { baseUrl = server->baseUrl(); });

    vexo::HttpHooks hooks;
    hooks.headers.userId = [user] { return user; };
    hooks.headers.userToken = [token] { return token; };
    vexo::HttpManager http(
        [baseUrl] {
            vexo::HttpConfig config;
            config.baseUrl = baseUrl.toString();
            return config;
        },
        hooks);
    http.refreshHeaderCache();
    vexo::PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.json")));
    vexo::SystemClock clock;
    vexo::OssStsCredentialsService credentials(http, clock);
    vexo::OssObjectClient objectStore(baseUrl);
    vexo::UploadService service(vexo::UploadEnvironment{http, prefs, credentials, objectStore, clock},
                                [user] { return std::optional<QString>(user); });

    // Each round is one multipart upload and then one curl PUT, so both meet the same load; the
    // share is the median of the rounds' own shares.
    std::vector<double> multipartRates;
    std::vector<double> curlRates;
    std::vector<double> shares;
    const double mebibytes = double(kFileBytes) / (1 << 20);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto result = QCoro::waitFor(service.uploadFile(QStringLiteral("application/octet-stream"),
                                                              QStringLiteral("upload.bin"), path));
        const double multipartSeconds = double(timer.nsecsElapsed()) / 1e9;
        if (!result) {
            state.SkipWithError("upload failed");
            return;
        }
        state.PauseTiming();
        onStore([server] {
            server->clearRequestLog();
            server->areaState<vexo::gateway::ObjectStoreState>().objects.clear();
        });
        vexo::gateway::ObjectStoreState::Credentials issued;
        onStore([&] {
            issued = server->areaState<vexo::gateway::ObjectStoreState>().issue(user, QDateTime::currentMSecsSinceEpoch());
        });
        const double curlSeconds = curlPutSeconds(baseUrl, issued, path);
        onStore([server] {
            server->clearRequestLog();
            server->areaState<vexo::gateway::ObjectStoreState>().objects.clear();
        });
        multipartRates.push_back(mebibytes / multipartSeconds);
        if (curlSeconds > 0) {
            curlRates.push_back(mebibytes / curlSeconds);
            shares.push_back(curlSeconds / multipartSeconds);
        }
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t half = values.size() / 2;
        return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
    };
    state.counters["multipart_MiB_s"] = median(multipartRates);
    state.SetBytesProcessed(int64_t(multipartRates.size()) * kFileBytes);
    if (!shares.empty()) {
        state.counters["curl_MiB_s"] = median(curlRates);
        state.counters["vs_curl"] = median(shares);
        state.counters["vs_curl_min"] = *std::min_element(shares.begin(), shares.end());
    }
}
BENCHMARK(BM_MultipartUpload)->Unit(benchmark::kMillisecond)->Iterations(5);
