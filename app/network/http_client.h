#pragma once

#include "network/http_byte_stream.h"
#include "network/http_config.h"
#include "network/http_interceptor.h"

#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <coroutine>

#include <functional>
#include <memory>
#include <vector>

class QNetworkProxyFactory;
class QNetworkReply;

namespace vexo {

class TransferGuard;

// The one timer of a client's transfers. A guard only moves its own deadline; the timer is started
// again only for a deadline sooner than the one it waits for, and when it comes early it waits on for
// the soonest one left. So a request neither registers nor stops a timer of its own, and a client
// with nothing under way is woken at most once more, when the last deadline it waited for passes.
// Finished replies wait here for their deletion too: a request mostly ends inside its reply's finished
// signal, where the reply must not be deleted, and a posted deletion would cost the loop a turn of
// its own for every request. They go once the next request is on its way, or at the timer's next call.
class TransferClock : public QObject
{
public:
    ~TransferClock() override;
    void watch(TransferGuard *guard);
    void unwatch(TransferGuard *guard);
    // A watched guard's deadline (in QDeadlineTimer's milliseconds) is now this one.
    void dueBy(qint64 deadlineMs);

    // Deletes a finished reply, and the guard that watched it, at the next safe point: never while the
    // reply is still emitting its end.
    void retire(QNetworkReply *reply, std::unique_ptr<TransferGuard> guard = {});
    // Deletes the retired replies whose end is over.
    void deleteRetired();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class TransferGuard;
    void startFor(qint64 deadlineMs);

    std::vector<TransferGuard *> m_guards;
    QBasicTimer m_timer;
    qint64 m_dueMs = 0;
    struct Retired
    {
        QPointer<QNetworkReply> reply;
        std::unique_ptr<TransferGuard> guard;
    };
    std::vector<Retired> m_retired;
    // Replies inside their finished signal (a request resumed from it may start another and wait in a
    // nested loop there), innermost last.
    std::vector<QNetworkReply *> m_ending;
};

// Builds the three time-outs Qt lacks (it has one transfer time-out) from timers, and maps the
// reply's end to the client's error kinds.
// connect: from the start until the first byte goes out; send: while the request is going out
// (restarted on progress); receive: from the request being sent, restarted on every byte received.
// Not an object of its own: its connections live on the reply, which is always let go before the guard
// or, finished, emits nothing more; only the cancel token's connection is cut by the guard itself.
class TransferGuard
{
public:
    // sendsBody: the request carries a body, whose progress restarts the send time-out.
    TransferGuard(QNetworkReply *reply, TransferClock *clock, const HttpConfig &config, int receiveTimeoutMs,
                  const CancelTokenPtr &cancel, bool sendsBody = true);
    ~TransferGuard();
    TransferGuard(const TransferGuard &) = delete;
    TransferGuard &operator=(const TransferGuard &) = delete;

    // Set when the guard aborted the reply (time-out or cancel).
    [[nodiscard]] const std::optional<HttpError> &abortError() const { return m_abortError; }
    void abortWith(HttpErrorKind kind, const QString &message);
    // True once the answer's head (or the reply's end) arrived.
    [[nodiscard]] bool headSeen() const { return m_headSeen; }
    // Aborts the reply once its declared or received body passes maxBytes.
    void limitBody(qint64 maxBytes);
    // Counts bytes the caller read itself and aborts once they pass the limit; true while within it.
    bool acceptBody(qint64 totalRead);

    // Waits for the answer's head (or the reply's end), or for the reply's end alone; resumed straight
    // from the reply's signal, so a request costs no connection of its own and no extra posted event.
    // The resumed request may delete this guard: the guard touches nothing of its own after it.
    class Awaiter
    {
    public:
        enum class Until { head, end };
        Awaiter(TransferGuard &guard, Until until) : m_guard(guard), m_until(until) {}
        ~Awaiter();
        // Moved only before the wait begins; any copy's end clears the wait, which no longer runs then.
        Awaiter(Awaiter &&) = default;
        Awaiter &operator=(Awaiter &&) = delete;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        void await_resume() const noexcept {}

    private:
        TransferGuard &m_guard;
        Until m_until;
    };
    [[nodiscard]] Awaiter untilHead() { return Awaiter(*this, Awaiter::Until::head); }
    [[nodiscard]] Awaiter untilEnd() { return Awaiter(*this, Awaiter::Until::end); }

private:
    friend class TransferClock;
    enum class Phase { connecting, sending, receiving, done };
    // Called by the clock once the deadline may have passed.
    void checkDeadline();
    void enter(Phase phase);
    void onHead();
    void onEnd();
    void startReceiving();

    QNetworkReply *m_reply;
    // The client's clock; a restart of a phase only moves this deadline, so a body arriving in many
    // pieces costs no timer call for each.
    QPointer<TransferClock> m_clock;
    QDeadlineTimer m_deadline;
    Phase m_phase = Phase::connecting;
    int m_connectMs;
    int m_sendMs;
    int m_receiveMs;
    std::optional<HttpError> m_abortError;
    bool m_headSeen = false;
    std::optional<qint64> m_maxBody;
    QMetaObject::Connection m_cancelled;
    // The one request waiting on this guard, and for what.
    std::coroutine_handle<> m_waiter;
    Awaiter::Until m_waitingUntil = Awaiter::Until::head;
};

// Resumes the waiting coroutine from the event loop's next turn: for steps that must not run inside
// the signal that resumed them (dropping the reply or guard that is emitting). A wait ended with its
// coroutine takes its queued call along.
class NextTurnAwaiter
{
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

// One client built from one config: a network access manager and the interceptor chain.
// Requests (and streams) already under way keep their client alive until they end; always held
// by a shared pointer.
class HttpClient : public std::enable_shared_from_this<HttpClient>
{
public:
    HttpClient(HttpConfig config, std::vector<std::unique_ptr<HttpInterceptor>> interceptors);
    ~HttpClient();
    // Drops the interceptors. Their hooks reach into the window that built this client; once it is
    // gone, requests still finishing (held alive by their own coroutines) must not call them, and a
    // request still in its interceptors ends there, cancelled, without going out.
    void detachInterceptors();
    // Ends every request under way as cancelled and refuses new ones. Runs when the application quits:
    // no event loop carries a request to its end after that, and one left waiting would keep this
    // client, and the network thread of its access manager, alive past the application object, which
    // Qt does not survive.
    void endForQuit();

    [[nodiscard]] const HttpConfig &config() const { return m_config; }
    // The access manager of ordinary requests. Streams are held open on managers of their own (see
    // streamNetwork) so that they never take the connections a host allows per manager.
    [[nodiscard]] QNetworkAccessManager &network() { return m_network; }
    // Every manager of this client (ordinary and stream ones, also those made later) takes its
    // proxy factory from make; a null factory means Qt's default.
    void setProxyFactorySource(std::function<QNetworkProxyFactory *()> make);
    // The absolute URL of a path (a path below the base URL, or an absolute URL) with the query added.
    [[nodiscard]] QUrl resolve(const QString &path, const HttpQuery &query) const;

    // Each request keeps its client alive until it ends, so a caller may drop the client meanwhile.
    QCoro::Task<HttpResult> send(HttpRequestDescription spec);
    // The answer's head once it arrives; its body comes through the stream.
    QCoro::Task<HttpStreamResult> sendStreaming(HttpRequestDescription spec);
    // Writes the body into filePath through a temporary file that replaces it only on success.
    QCoro::Task<HttpResult> download(HttpRequestDescription spec, QString filePath);

    // Redirects followed for one request before it fails.
    static constexpr int kMaxRedirects = 10;
    // Streams held open on one stream manager: Qt's connection limit per host and manager.
    static constexpr int kStreamsPerManager = 6;

private:
    struct OpenRequest;
    // How far open() takes a request: to the final answer's head (on an ordinary manager or a stream
    // one), or to its end for a request read whole.
    enum class OpenUntil { head, stream, end };
    // The one road of every request: resolve, interceptors, cancel check, then the request on the wire,
    // following redirects, until the final answer's head (or end) arrived. Refusals have been through
    // the error chain already.
    QCoro::Task<OpenRequest> open(HttpRequestDescription &spec, OpenUntil until);
    // The answer of a request read whole, once its reply finished. Out of send(): a coroutine keeps
    // every local in its frame, and a frame past the allocator's small sizes costs a slow allocation
    // (and now and then a sweep of its free lists) on every request.
    HttpResult readWhole(const HttpRequestDescription &spec, OpenRequest &request);
    // The chain's links from next on while each takes its step at once; next is left at the first that
    // must wait (the chain's size when none did). A refusal or a detached chain ends it.
    std::optional<HttpError> runRequestChainNow(HttpRequestDescription &spec, size_t &next);
    // The rest of the chain from next on, waiting where a link must.
    QCoro::Task<std::optional<HttpError>> runRequestChain(HttpRequestDescription &spec, size_t next);
    void runResponseChain(const HttpRequestDescription &spec, const HttpResponse &response);
    void runErrorChain(const HttpRequestDescription &spec, const HttpError &error);
    // Puts the request on the wire, then lets the finished replies go.
    QNetworkReply *start(const HttpRequestDescription &spec, bool stream);
    QNetworkReply *createReply(const HttpRequestDescription &spec, bool stream);
    // A stream manager with a free connection, made when every one is full; managers left with no
    // reply at all are let go.
    QNetworkAccessManager &streamNetwork();
    void prepare(QNetworkAccessManager &network);

    // The header lines of the last request sent, as text and as sent; a later request whose header
    // texts are the same strings (the common headers nearly always are) starts from the request built
    // with them, and only a change builds it again.
    struct EncodedHeader
    {
        QByteArray name;
        QByteArray value;
        bool contentType;
    };
    // The request for spec's URL and header lines; hasContentType: one of them is its content type.
    QNetworkRequest requestFor(const HttpRequestDescription &spec, bool *hasContentType);

    HttpConfig m_config;
    QNetworkRequest m_requestTemplate; // what every request of this client carries
    HttpHeaders m_encodedFrom;
    std::vector<EncodedHeader> m_encoded;
    QNetworkRequest m_headersRequest; // the template with the lines of m_encoded
    bool m_headersHaveContentType = false;
    bool m_headersSet = false;
    // The URL the last path without a query resolved to.
    mutable QString m_resolvedPath;
    mutable QUrl m_resolvedUrl;
    mutable bool m_resolvedValid = false;
    // The last answer's head as received and as text (most answers repeat most of its lines).
    QList<QNetworkReply::RawHeaderPair> m_lastHeadLines;
    HttpHeaders m_lastHead;
    // Shared so that an interceptor whose hook ends the window (and so detaches the chain) lives
    // until its own call returns.
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
    // A walk of the chain that runs without waiting: while one is under way a detached chain's links
    // wait in m_leftChain, so the walks need not hold each link they call.
    class ChainWalk
    {
    public:
        explicit ChainWalk(HttpClient &client);
        ~ChainWalk();
        ChainWalk(const ChainWalk &) = delete;
        ChainWalk &operator=(const ChainWalk &) = delete;

    private:
        HttpClient &m_client;
    };
    int m_chainWalks = 0;
    std::vector<std::shared_ptr<HttpInterceptor>> m_leftChain;
    bool m_detached = false;
    bool m_quitting = false;
    std::optional<QSslConfiguration> m_tls;
    TransferClock m_clock;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_streamNetworks;
    std::function<QNetworkProxyFactory *()> m_proxyFactory;
};

// Ends a reply safely from anywhere, also from inside its own signals: its public signals are cut,
// a running transfer is aborted and the object is deleted later.
void disposeReply(QNetworkReply *reply);
// Reads a finished reply: the response, or the client's error for it.
[[nodiscard]] HttpResponse readResponseHead(QNetworkReply *reply);
[[nodiscard]] std::optional<HttpError> errorForReply(QNetworkReply *reply, const std::optional<HttpResponse> &response);
// Reads the body once: JSON into response.json, any other text into response.data.
void decodeBody(HttpResponse &response, HttpResponseType type);

// Where a redirect answer sends the request next, resolved against the URL it answered; none when the
// answer is no redirect or names no place.
[[nodiscard]] std::optional<QUrl> redirectTarget(int statusCode, const QUrl &from, const QByteArray &location);
// The request for the next hop: credentials stay behind when the origin changes, and a 303 (or a
// 301/302 after a POST) becomes a GET without body, as browsers do.
void prepareRedirect(HttpRequestDescription &spec, int statusCode, const QUrl &target);

} // namespace vexo
