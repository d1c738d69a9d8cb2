/*
 * Runs HTTP requests on one network thread that owns the curl transfers. Starting and cancelling
 * only queue a closure under a mutex and wake the loop, which runs the closures in order, lets
 * curl move data and collects the transfers that ended. The outcome is written into the
 * OssTransfer before its promise finishes, so the future carries no value or error and callers
 * read the transfer afterwards. Send and receive time-outs are measured in the progress callback.
 * Destroying the engine cancels what is still running and joins the thread.
 */
#include "services/upload/oss_network_engine.h"

#include <QPromise>

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vexo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// 1,048,576 bytes, sixteen times curl's usual 64 KiB.
constexpr long kUploadBufferBytes = 1L << 20;

void initialiseCurlOnce()
{
    // Global initialisation has to come before other curl calls and is shared by the whole
    // process, so several engines must not repeat it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpError errorOf(HttpErrorKind kind, const QString &message, const QString &cause,
                  const std::optional<HttpResponse> &response = std::nullopt)
{
    return HttpError{kind, message, cause, response};
}

// The client's error for a transfer curl ended; curl's texts name no address.
std::optional<HttpError> errorForCode(CURLcode code, const std::optional<HttpResponse> &response)
{
    const QString cause = QString::fromLatin1(curl_easy_strerror(code));
    // A transport failure outranks the HTTP status: the status is looked at only when curl itself
    // reports success.
    switch (code) {
    case CURLE_OK:
        break;
    // Only a connect time-out is set on the handle, so this code means connecting; send and
    // receive time-outs arrive as abortError instead.
    case CURLE_OPERATION_TIMEDOUT:
        return errorOf(HttpErrorKind::connectionTimeout, QStringLiteral("Connecting timed out"), cause, response);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return errorOf(HttpErrorKind::badCertificate, QStringLiteral("The server's certificate was not accepted"), cause,
                       response);
    case CURLE_COULDNT_CONNECT:
        return errorOf(HttpErrorKind::connectionError, QStringLiteral("Connection refused"), cause, response);
    case CURLE_COULDNT_RESOLVE_HOST:
        return errorOf(HttpErrorKind::connectionError, QStringLiteral("Host not found"), cause, response);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return errorOf(HttpErrorKind::connectionError, QStringLiteral("The proxy could not be used"), cause, response);
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return errorOf(HttpErrorKind::connectionError, QStringLiteral("The server closed the connection"), cause,
                       response);
    default:
        return errorOf(HttpErrorKind::unknown, QStringLiteral("The request failed (%1)").arg(cause), cause, response);
    }
    // A 204 gives no error, while a 404 becomes badResponse with the response attached. So does a
    // 302, because redirects are not followed.
    const int status = response ? response->statusCode : 0;
    if (status != 0 && (status < 200 || status > 299))
        return errorOf(HttpErrorKind::badResponse, QStringLiteral("The server answered with HTTP status %1").arg(status),
                       QString(), response);
    return std::nullopt;
}

// One request under way, owned by the loop.
struct Running
{
    // Shared, so the transfer stays alive while curl works on it, and its address stays valid as
    // the key in CurlLoop::running.
    std::shared_ptr<OssTransfer> transfer;
    std::shared_ptr<QPromise<void>> promise;
    // curl reads the body straight from this object, so it must stay unchanged until the handle is
    // removed.
    OssWireRequest request;
    OssNetworkEngine::Progress onProgress;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    HttpHeaders responseHeaders;
    QByteArray responseBody;
    // The three time-outs of the app's other requests: connect (curl's own), send while the body
    // goes out and receive once it went, each restarted on progress.
    int sendTimeoutMs = 0;
    int receiveTimeoutMs = 0;
    SteadyClock::time_point lastMove = SteadyClock::now();
    // No real count is -1, so the first progress call counts as movement and restarts the quiet
    // clock.
    curl_off_t lastSent = -1;
    curl_off_t lastReceived = -1;
    // Set once, when the wait changes from sending to receiving.
    bool bodySent = false;
    // When set, it replaces whatever curl reports for the transfer.
    std::optional<HttpError> abortError;

    Running() = default;
    // curl holds raw pointers to this object and the destructor frees its handles, so a copy would
    // free them twice.
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    ~Running()
    {
        // The handle goes before the header list it points to. It must already be out of the multi
        // handle, which finish() sees to; freeing a null list does nothing.
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

// curl calls this with one complete header line at a time. Returning anything but the byte count
// would end the transfer with an error.
size_t onHeaderLine(char *data, size_t size, size_t count, void *user)
{
    auto *running = static_cast<Running *>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    running->lastMove = SteadyClock::now();
    if (line.startsWith("HTTP/")) {
        // A new answer (after an interim one): only the last one's headers count.
        running->responseHeaders.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Splitting at the first colon keeps later ones in the value: "Date: Mon 10:20:30" gives
        // "Date" and "Mon 10:20:30". The blank line that ends the headers has no colon and is
        // dropped, and repeated names stay separate entries.
        running->responseHeaders.append(
            {QString::fromLatin1(line.left(colon).trimmed()), QString::fromUtf8(line.mid(colon + 1).trimmed())});
    }
    return bytes;
}

size_t onBodyBytes(char *data, size_t size, size_t count, void *user)
{
    auto *running = static_cast<Running *>(user);
    // The answer is gathered in memory as a whole. The quiet clock is not touched here, as
    // onTransferInfo notices the higher received count.
    running->responseBody.append(data, qsizetype(size * count));
    return size * count;
}

// Reports upload progress and enforces the send and receive time-outs. curl calls it while nothing
// moves too, which is how silence is noticed. A non-zero return makes curl end the transfer, and
// finish() then uses the abortError stored here.
int onTransferInfo(void *user, curl_off_t, curl_off_t received, curl_off_t total, curl_off_t sent)
{
    auto *running = static_cast<Running *>(user);
    const SteadyClock::time_point now = SteadyClock::now();
    if (sent != running->lastSent || received != running->lastReceived) {
        // Progress is passed on only when the sent count changed and is above zero, so downloads
        // and idle calls stay quiet.
        if (sent != running->lastSent && sent > 0 && running->onProgress)
            running->onProgress(qint64(sent), qint64(total));
        running->lastSent = sent;
        running->lastReceived = received;
        running->lastMove = now;
    }
    // With a body of 1000 bytes, a sent count of 999 is still sending and 1000 is waiting for the
    // answer. A request without a body is receiving from the start.
    const bool sending = !running->request.body.isEmpty() && sent < curl_off_t(running->request.body.size());
    // Restarts the clock once at the change of phase, so the receive time-out gets its full length
    // and not what sending left over.
    if (!sending && !running->bodySent) {
        running->bodySent = true;
        running->lastMove = now;
    }
    const auto quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - running->lastMove).count();
    // A limit of 0 switches the time-out off. With 30000, a silence of exactly 30000 ms still
    // passes and 30001 ends the transfer.
    if (sending && running->sendTimeoutMs > 0 && quietMs > running->sendTimeoutMs) {
        running->abortError = errorOf(HttpErrorKind::sendTimeout,
                                      QStringLiteral("Sending the request timed out after %1 ms").arg(running->sendTimeoutMs),
                                      QString());
        return 1;
    }
    if (!sending && running->receiveTimeoutMs > 0 && quietMs > running->receiveTimeoutMs) {
        running->abortError =
            errorOf(HttpErrorKind::receiveTimeout,
                    QStringLiteral("Receiving the answer timed out after %1 ms").arg(running->receiveTimeoutMs), QString());
        return 1;
    }
    return 0;
}

// The loop of the network thread: curl's multi handle and the commands posted to it.
struct CurlLoop
{
    // This and caPem are filled in before the thread starts and only read afterwards, so they need
    // no lock.
    HttpConfig config;
    QByteArray caPem;
    // Other threads may only wake it while the loop runs; the remaining calls belong to the loop
    // thread.
    CURLM *multi = nullptr;
    std::mutex mutex;
    std::vector<std::function<void()>> commands; // guarded by mutex
    bool stopping = false; // guarded by mutex
    std::unordered_map<const OssTransfer *, std::shared_ptr<Running>> running; // loop thread only
    std::thread thread;

    void post(std::function<void()> command)
    {
        {
            const std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        // The wake-up is remembered when the loop is not polling at that moment: its next poll
        // returns at once, so a command does not sit out the poll time.
        curl_multi_wakeup(multi);
    }

    // Sets up the curl handle and hands it to the multi handle. Runs on the loop thread as a
    // posted command.
    void begin(std::shared_ptr<Running> entry)
    {
        Running &r = *entry;
        r.sendTimeoutMs = config.sendTimeoutMs;
        r.receiveTimeoutMs = config.receiveTimeoutMs;
        r.easy = curl_easy_init();
        // The entry has not reached the running map yet, so finish() cannot be used; the error is
        // stored and the promise finished directly.
        if (!r.easy) {
            r.transfer->error = errorOf(HttpErrorKind::unknown, QStringLiteral("The request failed (no handle)"), QString());
            r.promise->finish();
            return;
        }
        CURL *easy = r.easy;
        curl_easy_setopt(easy, CURLOPT_URL, r.request.url.constData());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // A redirect comes back to the caller as its 3xx status.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals, which would not be sound in a process with several
        // threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Large writes: a part goes out in a few dozen system calls rather than hundreds.
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(config.connectTimeoutMs));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caPem.isEmpty()) {
            // NOCOPY makes curl read the certificates from caPem itself, which lives as long as
            // the loop. The blob struct is only needed during the call.
            curl_blob blob{const_cast<char *>(caPem.constData()), size_t(caPem.size()), CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        // The proxy is the one Qt's own requests take; an empty one also keeps curl off the
        // environment's settings.
        curl_easy_setopt(easy, CURLOPT_PROXY, r.request.proxy.constData());
        if (!r.request.proxyUser.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, r.request.proxyUser.constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, r.request.proxyPassword.constData());
        }

        bool typed = false;
        // The list copies each string, so the temporary built for a line may go at once.
        for (const auto &[name, value] : std::as_const(r.request.headers)) {
            typed = typed || name.compare("content-type", Qt::CaseInsensitive) == 0;
            r.headers = curl_slist_append(r.headers, (name + ": " + value).constData());
        }
        // Signed requests name every header that is signed; curl adds none of its own.
        if (!typed)
            r.headers = curl_slist_append(r.headers, "Content-Type:");
        // A name with nothing after the colon removes that header. Otherwise curl may announce a
        // larger body with Expect: 100-continue and hold it back for an interim answer.
        r.headers = curl_slist_append(r.headers, "Expect:");
        // curl keeps only the pointer to the list, which is why Running owns it until the handle
        // is gone.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r.headers);

        const QByteArray &method = r.request.method;
        // Tells curl that no body follows; with just a changed method name it would wait for the
        // bytes that Content-Length announces.
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            // A DELETE without a body skips these options and so sends no body length. A PUT or
            // POST with an empty body still sets a size of 0.
            if (method != "DELETE" || !r.request.body.isEmpty()) {
                // The body is sent from the caller's buffer as it stands; curl copies nothing.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.request.body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.request.body.constData());
            }
            // Changes only the method word; setting POSTFIELDS alone would make the request a
            // POST.
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        }
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
        // curl calls the progress function only when this is off, and the time-outs depend on it.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &r);
        // Lets run() get from a finished handle back to its entry.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &r);
        curl_multi_add_handle(multi, easy);
        // r stays valid after the move, since the map now holds the same heap object that curl's
        // callbacks point to.
        running.emplace(r.transfer.get(), std::move(entry));
    }

    // Writes the answer or the failure and lets the waiting caller go.
    void finish(Running &r, CURLcode code)
    {
        std::optional<HttpResponse> response;
        long status = 0;
        curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
        // An aborted transfer gets no response, even if a status line had already arrived.
        if (status > 0 && !r.abortError) {
            response = HttpResponse{};
            response->statusCode = int(status);
            response->headers = std::move(r.responseHeaders);
            response->rawBody = std::move(r.responseBody);
        }
        r.transfer->response = response;
        r.transfer->error = r.abortError ? r.abortError : errorForCode(code, response);
        // A handle must leave the multi handle before it is cleaned up, which happens when the
        // last reference to the entry goes.
        curl_multi_remove_handle(multi, r.easy);
        // The entry goes with its handle; keep it until the caller is let go.
        const std::shared_ptr<Running> keep = running[r.transfer.get()];
        running.erase(r.transfer.get());
        // Last, so whoever wakes on the future finds response and error already written.
        keep->promise->finish();
    }

    void abort(const OssTransfer *transfer, const QString &reason)
    {
        // A transfer that already ended is no longer in the map, so a late cancel changes nothing.
        const auto it = running.find(transfer);
        if (it == running.end())
            return;
        it->second->abortError = errorOf(HttpErrorKind::cancelled, reason, QStringLiteral("cancelled"));
        // The code passed here has no effect on the result, because abortError comes first in
        // finish().
        finish(*it->second, CURLE_ABORTED_BY_CALLBACK);
    }

    void run()
    {
        for (;;) {
            std::vector<std::function<void()>> due;
            bool stop = false;
            {
                const std::lock_guard lock(mutex);
                // Taking the whole queue at once lets the commands run without the lock, so post()
                // is not held up by them.
                due.swap(commands);
                stop = stopping;
            }
            // Runs before the stop check: a request queued just before shutdown is begun and then
            // cancelled, so its future still finishes.
            for (const auto &command : due)
                command();
            if (stop) {
                // Each abort erases the entry it was given, so the map shrinks until the loop
                // ends.
                while (!running.empty())
                    abort(running.begin()->first, QStringLiteral("Request cancelled"));
                return;
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            int left = 0;
            // finish() removes the handle, which ends the life of its message, so the result is
            // passed by value and the message is not used again.
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Running *r = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &r);
                if (r)
                    finish(*r, message->data.result);
            }
            // A wake-up or socket activity ends the wait early. The shorter limit with active
            // transfers gives curl regular turns to call onTransferInfo.
            curl_multi_poll(multi, nullptr, 0, active > 0 ? 200 : 1000, nullptr);
        }
    }
};

// Requests through libcurl on a thread of its own: a part's body goes to the socket straight from
// its buffer, with no hand-over between threads while it is sent. Connections are kept between
// requests. TLS peers are verified, against the system's authorities or against the ones given.
class CurlNetworkEngine final : public OssNetworkEngine
{
public:
    CurlNetworkEngine(HttpConfig config, QByteArray caCertificatesPem)
        : m_loop(std::make_unique<CurlLoop>())
    {
        // The order counts: global setup, then the loop's fields, then the thread that reads them
        // without a lock.
        initialiseCurlOnce();
        m_loop->config = std::move(config);
        m_loop->caPem = std::move(caCertificatesPem);
        m_loop->multi = curl_multi_init();
        m_loop->thread = std::thread([loop = m_loop.get()] { loop->run(); });
    }

    ~CurlNetworkEngine() override
    {
        {
            const std::lock_guard lock(m_loop->mutex);
            m_loop->stopping = true;
        }
        curl_multi_wakeup(m_loop->multi);
        // The thread uses the multi handle until it returns, so the cleanup has to wait for the
        // join.
        m_loop->thread.join();
        curl_multi_cleanup(m_loop->multi);
    }

    QFuture<void> start(std::shared_ptr<OssTransfer> transfer, OssWireRequest request, Progress onProgress) override
    {
        auto entry = std::make_shared<Running>();
        entry->transfer = std::move(transfer);
        entry->promise = std::make_shared<QPromise<void>>();
        entry->request = std::move(request);
        entry->onProgress = std::move(onProgress);
        // Taken before the entry moves into the command, because afterwards this function no
        // longer holds it.
        QFuture<void> future = entry->promise->future();
        entry->promise->start();
        m_loop->post([loop = m_loop.get(), entry = std::move(entry)] { loop->begin(entry); });
        return future;
    }

    void cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason) override
    {
        // The closure keeps the transfer alive, so its address cannot be reused by a new transfer
        // before the lookup.
        m_loop->post([loop = m_loop.get(), transfer, reason] {
            // Commands run in order: a transfer started before this cancel is known by now.
            loop->abort(transfer.get(), reason.isEmpty() ? QStringLiteral("Request cancelled") : reason);
        });
    }

private:
    std::unique_ptr<CurlLoop> m_loop;
};

} // namespace

} // namespace vexo

extern "C" Q_DECL_EXPORT vexo::OssNetworkEngine *vexo_oss_network_engine_create(const vexo::HttpConfig &config,
                                                                               const QByteArray &caCertificatesPem)
{
    return new vexo::CurlNetworkEngine(config, caCertificatesPem);
}
