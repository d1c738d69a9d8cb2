#include "network/http_client.h"

#include "common/app_folders.h"
#include "common/async_context.h"
#include "common/wire_tree.h"
#include "network/extra_trust.h"
#include "network/http_interceptors.h"
#include "network/url_redaction.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>


namespace vexo {

void disposeReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    // A finished reply emits nothing more: it only has to go.
    if (reply->isFinished()) {
        reply->deleteLater();
        return;
    }
    // Only the reply's public signals: a blanket disconnect would also cut the wiring its
    // implementation uses to pass abort() to the network thread, leaving the connection open.
    const QMetaObject &replyType = QNetworkReply::staticMetaObject;
    for (int i = QObject::staticMetaObject.methodCount(); i < replyType.methodCount(); ++i) {
        const QMetaMethod method = replyType.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            QObject::disconnect(reply, method, nullptr, QMetaMethod());
    }
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

namespace {
using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)>;

ReplyPtr own(QNetworkReply *reply)
{
    return ReplyPtr(reply, &disposeReply);
}

QString replyCodeName(QNetworkReply::NetworkError code)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code));
}

HttpError makeError(HttpErrorKind kind, QString message, QString cause = {},
                    std::optional<HttpResponse> response = std::nullopt)
{
    return HttpError{kind, std::move(message), std::move(cause), std::move(response)};
}

HttpError cancelledError(const CancelTokenPtr &token)
{
    const QString reason = token ? token->reason() : QString();
    return makeError(HttpErrorKind::cancelled, reason.isEmpty() ? QStringLiteral("Request cancelled") : reason);
}

QString bodyLimitMessage(qint64 limit)
{
    return QStringLiteral("The answer passed the size limit of %1 bytes").arg(limit);
}

// A body that ended past the limit before the guard could abort the transfer.
std::optional<HttpError> bodyPastLimit(const std::optional<qint64> &limit, qint64 size)
{
    if (!limit || size <= *limit)
        return std::nullopt;
    return makeError(HttpErrorKind::badResponse, bodyLimitMessage(*limit));
}

QByteArray encodeBody(const std::optional<QJsonValue> &data, bool *isJson)
{
    *isJson = false;
    if (!data || data->isNull() || data->isUndefined())
        return {};
    if (data->isObject()) {
        *isJson = true;
        return QJsonDocument(data->toObject()).toJson(QJsonDocument::Compact);
    }
    if (data->isArray()) {
        *isJson = true;
        return QJsonDocument(data->toArray()).toJson(QJsonDocument::Compact);
    }
    if (data->isString())
        return data->toString().toUtf8();
    // Numbers and booleans go out as JSON text.
    *isJson = true;
    return QJsonDocument(QJsonArray{*data}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}
QHttpMultiPart *buildMultipart(const HttpMultipartForm &form)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpFormPart &field : form) {
        QHttpPart part;
        // Quotes and line breaks in a name would end the header early; they never belong there.
        const auto quoted = [](const QString &text) {
            QString clean = text;
            clean.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            return QLatin1Char('"') + clean + QLatin1Char('"');
        };
        QString disposition = QStringLiteral("form-data; name=") + quoted(field.name);
        if (!field.fileName.isEmpty())
            disposition += QStringLiteral("; filename=") + quoted(field.fileName);
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition.toUtf8());
        if (!field.contentType.isEmpty())
            part.setHeader(QNetworkRequest::ContentTypeHeader, field.contentType.toLatin1());
        part.setBody(field.data);
        multipart->append(part);
    }
    return multipart;
}
} // namespace

TransferClock::~TransferClock()
{
    // Replies the access manager still owns are deleted with it; any other one goes now.
    for (Retired &retired : m_retired) {
        retired.guard.reset();
        delete retired.reply.data();
    }
}

void TransferClock::retire(QNetworkReply *reply, std::unique_ptr<TransferGuard> guard)
{
    if (!reply)
        return;
    // Without a timer running nothing may come back here soon enough: the loop deletes it instead.
    if (!m_timer.isActive()) {
        guard.reset();
        reply->deleteLater();
        return;
    }
    m_retired.push_back({reply, std::move(guard)});
}

void TransferClock::deleteRetired()
{
    if (m_retired.empty())
        return;
    // Taken out first: deleting a reply runs no code of ours, but the list must not change under the walk.
    std::vector<Retired> retired = std::exchange(m_retired, {});
    size_t kept = 0;
    for (size_t i = 0; i < retired.size(); ++i) {
        QNetworkReply *reply = retired[i].reply.data();
        if (reply && std::find(m_ending.begin(), m_ending.end(), reply) != m_ending.end()) {
            if (kept != i)
                retired[kept] = std::move(retired[i]);
            ++kept;
            continue;
        }
        // The reply first: its end cuts the guard's connections as it cuts its own, which the guard's
        // end would otherwise do one by one and leave the reply to clear up again.
        delete reply;
        retired[i].guard.reset();
    }
    retired.resize(kept);
    // The list goes back with its room, so the next retired reply allocates none.
    if (m_retired.empty())
        m_retired.swap(retired);
    else
        std::move(retired.begin(), retired.end(), std::back_inserter(m_retired));
}

void TransferClock::watch(TransferGuard *guard)
{
    m_guards.push_back(guard);
}

void TransferClock::unwatch(TransferGuard *guard)
{
    // The timer runs on: stopping it here would make every request start one again.
    std::erase(m_guards, guard);
}

void TransferClock::dueBy(qint64 deadlineMs)
{
    if (m_timer.isActive() && m_dueMs <= deadlineMs)
        return;
    startFor(deadlineMs);
}

void TransferClock::startFor(qint64 deadlineMs)
{
    const qint64 left = deadlineMs - QDeadlineTimer::current().deadline();
    m_timer.start(int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())), this);
    m_dueMs = deadlineMs;
}

void TransferClock::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    m_timer.stop();
    deleteRetired();
    // A guard past its deadline only queues its abort, so none leaves the list during the walk.
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (TransferGuard *guard : m_guards) {
        guard->checkDeadline();
        if (guard->m_phase != TransferGuard::Phase::done && !guard->m_deadline.isForever())
            soonest = std::min(soonest, guard->m_deadline.deadline());
    }
    if (soonest != std::numeric_limits<qint64>::max())
        startFor(soonest);
}

TransferGuard::TransferGuard(QNetworkReply *reply, TransferClock *clock, const HttpConfig &config, int receiveTimeoutMs,
                             const CancelTokenPtr &cancel, bool sendsBody)
    : m_reply(reply)
    , m_clock(clock)
    , m_deadline(QDeadlineTimer::Forever)
    , m_connectMs(config.connectTimeoutMs)
    , m_sendMs(config.sendTimeoutMs)
    , m_receiveMs(receiveTimeoutMs)
{
    // A request without a body reports no bytes sent, which would change nothing.
    if (sendsBody) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this](qint64 sent, qint64) {
            if (sent > 0 && m_phase == Phase::connecting)
                enter(Phase::sending);
            else if (sent > 0 && m_phase == Phase::sending)
                enter(Phase::sending); // progress restarts the send time-out
        });
    }
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { startReceiving(); });
    // Every piece of the body comes with readyRead (download progress is only reported now and then).
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { startReceiving(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
        startReceiving();
        onHead();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
        enter(Phase::done);
        onEnd();
    });
    if (cancel) {
        m_cancelled = QObject::connect(cancel.get(), &CancelToken::cancelled, reply, [this, weak = std::weak_ptr<CancelToken>(cancel)] {
            const auto token = weak.lock();
            const QString reason = token ? token->reason() : QString();
            abortWith(HttpErrorKind::cancelled, reason.isEmpty() ? QStringLiteral("Request cancelled") : reason);
        });
    }
    if (m_clock)
        m_clock->watch(this);
    enter(Phase::connecting);
}

TransferGuard::~TransferGuard()
{
    if (m_cancelled)
        QObject::disconnect(m_cancelled);
    if (m_clock)
        m_clock->unwatch(this);
}

void TransferGuard::enter(Phase phase)
{
    m_phase = phase;
    int ms = 0;
    switch (phase) {
    case Phase::connecting: ms = m_connectMs; break;
    case Phase::sending: ms = m_sendMs; break;
    case Phase::receiving: ms = m_receiveMs; break;
    case Phase::done: return; // the clock passes over a guard that is done
    }
    m_deadline.setRemainingTime(ms);
    if (m_clock)
        m_clock->dueBy(m_deadline.deadline());
}

void TransferGuard::checkDeadline()
{
    if (m_phase == Phase::done || !m_deadline.hasExpired())
        return;
    // Counted once: the abort lands later, and the clock must not wake again for this deadline.
    m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    switch (m_phase) {
    case Phase::connecting:
        abortWith(HttpErrorKind::connectionTimeout, QStringLiteral("Connecting timed out after %1 ms").arg(m_connectMs));
        break;
    case Phase::sending:
        abortWith(HttpErrorKind::sendTimeout, QStringLiteral("Sending the request timed out after %1 ms").arg(m_sendMs));
        break;
    case Phase::receiving:
        abortWith(HttpErrorKind::receiveTimeout,
                  QStringLiteral("Receiving the answer timed out after %1 ms").arg(m_receiveMs));
        break;
    case Phase::done: break;
    }
}


void TransferGuard::startReceiving()
{
    if (m_phase != Phase::done && m_reply->isRunning())
        enter(Phase::receiving);
}

void TransferGuard::onHead()
{
    if (m_headSeen)
        return;
    m_headSeen = true;
    if (m_waiter && m_waitingUntil == Awaiter::Until::head)
        std::exchange(m_waiter, {}).resume();
}

void TransferGuard::onEnd()
{
    m_headSeen = true;
    // Every wait ends with the reply.
    if (!m_waiter)
        return;
    // The request resumed here may delete this guard, and the client with its clock.
    const QPointer<TransferClock> clock = m_clock;
    QNetworkReply *const reply = m_reply;
    if (clock)
        clock->m_ending.push_back(reply);
    std::exchange(m_waiter, {}).resume();
    if (clock)
        clock->m_ending.pop_back();
}

TransferGuard::Awaiter::~Awaiter()
{
    // A request ended while it waited (its coroutine destroyed) is no longer resumed.
    m_guard.m_waiter = {};
}

bool TransferGuard::Awaiter::await_ready() const noexcept
{
    return m_guard.m_reply->isFinished() || (m_until == Until::head && m_guard.m_headSeen);
}

void TransferGuard::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    m_guard.m_waiter = waiter;
    m_guard.m_waitingUntil = m_until;
}

void TransferGuard::abortWith(HttpErrorKind kind, const QString &message)
{
    // A guard whose reply ended (and may be gone while the guard waits for its deletion) has nothing to end.
    if (m_phase == Phase::done || m_abortError || !m_reply->isRunning())
        return;
    m_abortError = makeError(kind, message);
    // Queued: the reply's end resumes the waiting request, which may delete this guard; that must not
    // happen inside the guard's own timer or signal handler.
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void TransferGuard::limitBody(qint64 maxBytes)
{
    m_maxBody = maxBytes;
    const auto checkDeclared = [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            acceptBody(length.toLongLong());
    };
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, checkDeclared);
    QObject::connect(m_reply, &QNetworkReply::downloadProgress, m_reply, [this](qint64 received, qint64 total) {
        if (acceptBody(received) && total > 0)
            acceptBody(total);
    });
    checkDeclared();
}

bool TransferGuard::acceptBody(qint64 totalRead)
{
    if (!m_maxBody || totalRead <= *m_maxBody)
        return true;
    abortWith(HttpErrorKind::badResponse, bodyLimitMessage(*m_maxBody));
    return false;
}

void NextTurnAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    QMetaObject::invokeMethod(m_context.get(), carryAsyncContext([waiter] { waiter.resume(); }), Qt::QueuedConnection);
}

namespace {
bool declaresJson(const QString &contentType)
{
    // Types are nearly always written in lower case, and the exact search is much the cheaper one.
    return contentType.contains(QLatin1String("json")) || contentType.contains(QLatin1String("json"), Qt::CaseInsensitive);
}

// The same rule on the line's bytes as received: a plain byte search, without widening them to text
// or setting up a matcher for a four-byte needle.
bool declaresJson(QByteArrayView contentType)
{
    const std::string_view bytes(contentType.data(), size_t(contentType.size()));
    return bytes.find("json") != std::string_view::npos || contentType.toByteArray().toLower().contains("json");
}

// The head as read, and whether its (first) content type declares JSON: found while the lines are
// turned into text, so the body's decoding does not look for it again. A line whose bytes are those
// of the same line of the previous head (given with its texts) shares that head's texts.
HttpResponse readHead(QNetworkReply *reply, int statusCode, bool *jsonType,
                      const QList<QNetworkReply::RawHeaderPair> &previousLines = {}, const HttpHeaders &previous = {})
{
    HttpResponse response;
    response.statusCode = statusCode;
    bool typeSeen = false;
    *jsonType = false;
    const QList<QNetworkReply::RawHeaderPair> &lines = reply->rawHeaderPairs();
    response.headers.reserve(lines.size());
    const qsizetype known = std::min(previousLines.size(), previous.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto &[name, value] = lines[i];
        const bool sameName = i < known && previousLines[i].first == name;
        const bool sameValue = i < known && previousLines[i].second == value;
        response.headers.append({sameName ? previous[i].first : QString::fromLatin1(name),
                                 sameValue ? previous[i].second : QString::fromUtf8(value)});
        if (!typeSeen && name.compare("content-type", Qt::CaseInsensitive) == 0) {
            typeSeen = true;
            *jsonType = declaresJson(QByteArrayView(value));
        }
    }
    return response;
}

void decodeBodyOfType(HttpResponse &response, HttpResponseType type, bool jsonType)
{
    response.json.reset();
    response.data.reset();
    // Raw bytes (pictures, files) stay in rawBody; reading them as text would only cost a copy.
    if (response.rawBody.isEmpty() || type == HttpResponseType::bytes)
        return;
    if (type == HttpResponseType::json && jsonType) {
        if (std::optional<json::WireTree> tree = json::WireTree::parse(response.rawBody)) {
            if (tree->root().isMap() || tree->root().isArray()) {
                response.json = std::make_shared<const json::WireTree>(std::move(*tree));
                return;
            }
        }
    }
    response.data = QJsonValue(QString::fromUtf8(response.rawBody));
}
} // namespace

HttpResponse readResponseHead(QNetworkReply *reply)
{
    bool jsonType = false;
    return readHead(reply, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), &jsonType);
}

void decodeBody(HttpResponse &response, HttpResponseType type)
{
    const bool jsonType = response.rawBody.isEmpty() || type == HttpResponseType::bytes
                              ? false
                              : declaresJson(headerValue(response.headers, QStringLiteral("content-type")).value_or(QString()));
    decodeBodyOfType(response, type, jsonType);
}

std::optional<HttpError> errorForReply(QNetworkReply *reply, const std::optional<HttpResponse> &response)
{
    const auto code = reply->error();
    const int status = response ? response->statusCode : 0;
    if (status != 0 && (status < 200 || status > 299))
        return makeError(HttpErrorKind::badResponse, QStringLiteral("The server answered with HTTP status %1").arg(status),
                         replyCodeName(code), response);
    if (code == QNetworkReply::NoError)
        return std::nullopt;

    // Qt's own error texts hold the full URL (and so the query); ours never do.
    const QString cause = replyCodeName(code);
    switch (code) {
    case QNetworkReply::OperationCanceledError:
        return makeError(HttpErrorKind::cancelled, QStringLiteral("Request cancelled"), cause, response);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return makeError(HttpErrorKind::connectionTimeout, QStringLiteral("Connecting timed out"), cause, response);
    case QNetworkReply::SslHandshakeFailedError:
        return makeError(HttpErrorKind::badCertificate, QStringLiteral("The server's certificate was not accepted"), cause,
                         response);
    case QNetworkReply::ConnectionRefusedError:
        return makeError(HttpErrorKind::connectionError, QStringLiteral("Connection refused"), cause, response);
    case QNetworkReply::RemoteHostClosedError:
        return makeError(HttpErrorKind::connectionError, QStringLiteral("The server closed the connection"), cause,
                         response);
    case QNetworkReply::HostNotFoundError:
        return makeError(HttpErrorKind::connectionError, QStringLiteral("Host not found"), cause, response);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return makeError(HttpErrorKind::connectionError, QStringLiteral("The network is not available"), cause, response);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return makeError(HttpErrorKind::connectionError, QStringLiteral("The proxy could not be used"), cause, response);
    default:
        return makeError(HttpErrorKind::unknown, QStringLiteral("The request failed (%1)").arg(cause), cause, response);
    }
}

HttpClient::HttpClient(HttpConfig config, std::vector<std::unique_ptr<HttpInterceptor>> interceptors)
    : m_config(std::move(config))
    , m_interceptors(std::make_move_iterator(interceptors.begin()), std::make_move_iterator(interceptors.end()))
    , m_tls(extraTrustConfiguration())
{
    if (m_tls)
        m_requestTemplate.setSslConfiguration(*m_tls);
    // Redirects are followed by open(), which decides what the next hop may carry.
    m_requestTemplate.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    prepare(m_network);
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &m_network, [this] { endForQuit(); });
}

HttpClient::~HttpClient() = default;

void HttpClient::prepare(QNetworkAccessManager &network)
{
    // Our own three time-outs replace Qt's single transfer time-out.
    network.setTransferTimeout(0);
    network.setAutoDeleteReplies(false);
    if (m_proxyFactory)
        network.setProxyFactory(m_proxyFactory());
}

void HttpClient::setProxyFactorySource(std::function<QNetworkProxyFactory *()> make)
{
    m_proxyFactory = std::move(make);
    if (!m_proxyFactory)
        return;
    // The manager takes ownership of its factory.
    m_network.setProxyFactory(m_proxyFactory());
    for (const auto &network : m_streamNetworks)
        network->setProxyFactory(m_proxyFactory());
}

QNetworkAccessManager &HttpClient::streamNetwork()
{
    const auto replies = [](QNetworkAccessManager &network) {
        return network.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    };
    // A manager still owning a reply (even one disposed of, waiting for its deletion) stays.
    std::erase_if(m_streamNetworks, [&](const std::unique_ptr<QNetworkAccessManager> &network) {
        return m_streamNetworks.size() > 1 && replies(*network).isEmpty();
    });
    for (const auto &network : m_streamNetworks) {
        int open = 0;
        for (QNetworkReply *reply : replies(*network))
            open += reply->isRunning() ? 1 : 0;
        if (open < kStreamsPerManager)
            return *network;
    }
    // A child of the ordinary manager: whatever claims that one (a window's log routing) claims
    // the streams' replies too. Destroyed before it, being declared after it.
    auto network = std::make_unique<QNetworkAccessManager>(&m_network);
    prepare(*network);
    m_streamNetworks.push_back(std::move(network));
    return *m_streamNetworks.back();
}

void HttpClient::endForQuit()
{
    m_quitting = true;
    // A request's end resumes its coroutine at once, and the last one may hold the last reference to
    // this client: it must not go (with the replies) while a reply is still inside abort().
    const std::shared_ptr<HttpClient> keep = weak_from_this().lock();
    QList<QPointer<QNetworkReply>> running;
    std::vector<QNetworkAccessManager *> networks{&m_network};
    for (const auto &network : m_streamNetworks)
        networks.push_back(network.get());
    for (QNetworkAccessManager *network : networks) {
        for (QNetworkReply *reply : network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
            if (reply->isRunning())
                running.append(reply);
        }
    }
    for (const QPointer<QNetworkReply> &reply : running) {
        if (reply && reply->isRunning())
            reply->abort();
    }
}

void HttpClient::detachInterceptors()
{
    m_detached = true;
    // A link whose hook detached the chain is still inside its call: it goes when the walk is over.
    if (m_chainWalks > 0)
        std::move(m_interceptors.begin(), m_interceptors.end(), std::back_inserter(m_leftChain));
    m_interceptors.clear();
}

HttpClient::ChainWalk::ChainWalk(HttpClient &client)
    : m_client(client)
{
    ++m_client.m_chainWalks;
}

HttpClient::ChainWalk::~ChainWalk()
{
    if (--m_client.m_chainWalks == 0 && !m_client.m_leftChain.empty())
        m_client.m_leftChain.clear();
}

QUrl HttpClient::resolve(const QString &path, const HttpQuery &query) const
{
    // The path asked for last (a poll asks for the same one again) is not parsed again.
    if (query.isEmpty() && m_resolvedValid && path == m_resolvedPath)
        return m_resolvedUrl;
    // A path below the base (nearly every request) is not parsed on its own first.
    QUrl url = path.startsWith(QLatin1Char('/')) ? QUrl(m_config.baseUrl + path) : QUrl(path);
    if (url.isRelative() || url.scheme().isEmpty())
        url = QUrl(m_config.baseUrl + path);
    if (query.isEmpty()) {
        m_resolvedPath = path;
        m_resolvedUrl = url;
        m_resolvedValid = true;
        return url;
    }
    // Values are percent-encoded by hand: QUrlQuery leaves "+" alone, which servers read as a space.
    QString encoded = url.query(QUrl::FullyEncoded);
    for (const auto &[key, value] : query) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                   + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

// The chains walk by position: a hook may end the window that built this client, which empties the
// chain while it runs (or while a request step is suspended). A walk that waits holds the link it
// waits on; one that does not keeps the links it may still be calling through the walk count.
std::optional<HttpError> HttpClient::runRequestChainNow(HttpRequestDescription &spec, size_t &next)
{
    const ChainWalk walk(*this);
    for (; next < m_interceptors.size(); ++next) {
        std::optional<HttpError> refused;
        if (!m_interceptors[next]->onRequestNow(spec, refused))
            return std::nullopt;
        if (m_detached)
            return makeError(HttpErrorKind::cancelled, QStringLiteral("Request cancelled: its window is gone"));
        if (refused)
            return refused;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<HttpError>> HttpClient::runRequestChain(HttpRequestDescription &spec, size_t next)
{
    for (size_t i = next; i < m_interceptors.size(); ++i) {
        const std::shared_ptr<HttpInterceptor> interceptor = m_interceptors[i];
        std::optional<HttpError> refused;
        if (!interceptor->onRequestNow(spec, refused))
            refused = co_await interceptor->onRequest(spec);
        if (m_detached)
            co_return makeError(HttpErrorKind::cancelled, QStringLiteral("Request cancelled: its window is gone"));
        if (refused)
            co_return refused;
    }
    co_return std::nullopt;
}

void HttpClient::runResponseChain(const HttpRequestDescription &spec, const HttpResponse &response)
{
    const ChainWalk walk(*this);
    for (size_t i = 0; i < m_interceptors.size(); ++i)
        m_interceptors[i]->onResponse(spec, response);
}

void HttpClient::runErrorChain(const HttpRequestDescription &spec, const HttpError &error)
{
    const ChainWalk walk(*this);
    for (size_t i = 0; i < m_interceptors.size(); ++i)
        m_interceptors[i]->onError(spec, error);
}

QNetworkReply *HttpClient::start(const HttpRequestDescription &spec, bool stream)
{
    QNetworkReply *reply = createReply(spec, stream);
    // Finished replies go once this request is on its way: their deletion then overlaps its trip
    // through the network thread instead of delaying its start.
    m_clock.deleteRetired();
    return reply;
}

QNetworkReply *HttpClient::createReply(const HttpRequestDescription &spec, bool stream)
{
    QNetworkAccessManager &network = stream ? streamNetwork() : m_network;
    bool hasContentType = false;
    QNetworkRequest request = requestFor(spec, &hasContentType);
    bool isJson = false;
    const QByteArray body = encodeBody(spec.data, &isJson);
    if (isJson && !hasContentType && !spec.form)
        request.setRawHeader("Content-Type", "application/json");
    if (spec.form && spec.method != HttpMethod::get) {
        auto *multipart = buildMultipart(*spec.form);
        QNetworkReply *reply = spec.method == HttpMethod::post  ? network.post(request, multipart)
                               : spec.method == HttpMethod::put ? network.put(request, multipart)
                                                                : network.sendCustomRequest(request, "DELETE", multipart);
        multipart->setParent(reply);
        return reply;
    }
    switch (spec.method) {
    case HttpMethod::get: return network.get(request);
    case HttpMethod::post: return network.post(request, body);
    case HttpMethod::put: return network.put(request, body);
    case HttpMethod::del:
        return body.isEmpty() ? network.deleteResource(request) : network.sendCustomRequest(request, "DELETE", body);
    }
    return network.get(request);
}

QNetworkRequest HttpClient::requestFor(const HttpRequestDescription &spec, bool *hasContentType)
{
    const HttpHeaders &headers = spec.options.headers;
    // Texts that are the very strings encoded last time (held here, so unchanged) are not encoded again.
    const auto same = [](const QString &a, const QString &b) { return a.constData() == b.constData() && a.size() == b.size(); };
    qsizetype encoded = 0;
    while (encoded < headers.size() && encoded < m_encodedFrom.size() && same(headers[encoded].first, m_encodedFrom[encoded].first)
           && same(headers[encoded].second, m_encodedFrom[encoded].second))
        ++encoded;
    if (encoded < headers.size() || encoded < m_encodedFrom.size() || !m_headersSet) {
        m_encodedFrom = headers;
        m_encoded.resize(size_t(encoded));
        for (qsizetype i = encoded; i < headers.size(); ++i) {
            const auto &[name, value] = headers[i];
            m_encoded.push_back({name.toLatin1(), value.toUtf8(),
                                 name.compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0});
        }
        // The request of every later request that sends the same lines.
        m_headersRequest = m_requestTemplate;
        m_headersHaveContentType = false;
        for (const EncodedHeader &header : m_encoded) {
            m_headersRequest.setRawHeader(header.name, header.value);
            m_headersHaveContentType = m_headersHaveContentType || header.contentType;
        }
        m_headersSet = true;
    }
    if (!spec.form) {
        // The request kept carries the last URL too: a request to the same place (a poll) is a copy of
        // it that shares its parts, where setting the URL on a copy would duplicate them.
        if (!isSameUrl(m_headersRequest.url(), spec.url))
            m_headersRequest.setUrl(spec.url);
        *hasContentType = m_headersHaveContentType;
        return m_headersRequest;
    }
    // Copied from the request kept, never built empty first: an empty request allocates its own parts.
    QNetworkRequest request(m_requestTemplate);
    // A form's type carries its boundary, which only the form itself knows.
    for (const EncodedHeader &header : m_encoded) {
        if (!header.contentType)
            request.setRawHeader(header.name, header.value);
    }
    *hasContentType = false;
    request.setUrl(spec.url);
    return request;
}

struct HttpClient::OpenRequest
{
    ReplyPtr reply{nullptr, &disposeReply};
    std::unique_ptr<TransferGuard> guard;
    std::optional<HttpError> error;
};

std::optional<QUrl> redirectTarget(int statusCode, const QUrl &from, const QByteArray &location)
{
    const bool redirect = statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307
                          || statusCode == 308;
    if (!redirect || location.trimmed().isEmpty())
        return std::nullopt;
    const QUrl target = from.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!target.isValid())
        return std::nullopt;
    return target;
}

void prepareRedirect(HttpRequestDescription &spec, int statusCode, const QUrl &target)
{
    // The session belongs to the origin that was asked; a redirect elsewhere never carries it along.
    if (!isSameOrigin(target, spec.url))
        spec.options.headers = withoutCredentials(spec.options.headers);
    if (statusCode == 303 || ((statusCode == 301 || statusCode == 302) && spec.method == HttpMethod::post)) {
        spec.method = HttpMethod::get;
        spec.data.reset();
        spec.options.headers.removeIf([](const QPair<QString, QString> &header) {
            return header.first.compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0;
        });
    }
    spec.url = target;
}

QCoro::Task<HttpClient::OpenRequest> HttpClient::open(HttpRequestDescription &spec, OpenUntil until)
{
    const bool stream = until == OpenUntil::stream;
    OpenRequest request;
    spec.url = resolve(spec.path, spec.query);
    // The links that need no wait run here; a coroutine of the chain is made only for one that does.
    // The refusal goes straight into the request: every local here lives in the coroutine's frame.
    size_t next = 0;
    request.error = runRequestChainNow(spec, next);
    if (!request.error && next < m_interceptors.size())
        request.error = co_await runRequestChain(spec, next);
    if (request.error) {
        runErrorChain(spec, *request.error);
        co_return std::move(request);
    }
    const int receiveTimeoutMs = spec.options.receiveTimeoutMs.value_or(m_config.receiveTimeoutMs);
    HttpConfig guardConfig = m_config;
    guardConfig.sendTimeoutMs = spec.options.sendTimeoutMs.value_or(m_config.sendTimeoutMs);
    for (int hop = 0;; ++hop) {
        if (spec.cancelToken && spec.cancelToken->isCancelled()) {
            request.error = cancelledError(spec.cancelToken);
            break;
        }
        if (m_quitting) {
            request.error = makeError(HttpErrorKind::cancelled, QStringLiteral("Request cancelled: the application is quitting"));
            break;
        }
        request.guard.reset();
        request.reply = own(start(spec, stream));
        request.guard = std::make_unique<TransferGuard>(request.reply.get(), &m_clock, guardConfig, receiveTimeoutMs, spec.cancelToken,
                                                        spec.method != HttpMethod::get);
        if (spec.options.maxBodyBytes)
            request.guard->limitBody(*spec.options.maxBodyBytes);
        // A request read whole waits once, for its end (a redirect's body is a few bytes), and not
        // for its head first: one wait of the request less. A limited body goes by its head, so that a
        // redirect's own body never counts against the limit.
        const bool untilEnd = until == OpenUntil::end && !spec.options.maxBodyBytes;
        bool insideReplySignal = false;
        if (untilEnd && !request.reply->isFinished()) {
            co_await request.guard->untilEnd();
            insideReplySignal = true;
        } else if (!untilEnd && !request.guard->headSeen() && !request.reply->isFinished()) {
            co_await request.guard->untilHead();
            insideReplySignal = true;
        }
        if (request.guard->abortError())
            co_return std::move(request);
        const int status = request.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a redirect's Location matters: the header is not looked for in any other answer.
        const bool redirect = status >= 300 && status <= 399;
        const auto target = redirect ? redirectTarget(status, spec.url, request.reply->rawHeader("Location")) : std::nullopt;
        if (!target)
            co_return std::move(request);
        // The hop below drops this reply and its guard: never from inside the signal they emit.
        if (insideReplySignal)
            co_await NextTurnAwaiter();
        const QString scheme = target->scheme().toLower();
        const bool downgrade = spec.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                               && scheme != QLatin1String("https");
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || downgrade) {
            request.error = makeError(HttpErrorKind::badResponse, QStringLiteral("The server redirected to a place not followed"));
            break;
        }
        if (hop >= kMaxRedirects) {
            request.error = makeError(HttpErrorKind::badResponse, QStringLiteral("Too many redirects"));
            break;
        }
        prepareRedirect(spec, status, *target);
    }
    request.guard.reset();
    request.reply.reset();
    runErrorChain(spec, *request.error);
    co_return std::move(request);
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequestDescription spec)
{
    const std::shared_ptr<HttpClient> self = shared_from_this();
    OpenRequest request = co_await open(spec, OpenUntil::end);
    if (request.error)
        co_return HttpResult::failure(*request.error);
    if (!request.reply->isFinished())
        co_await request.guard->untilEnd();
    co_return readWhole(spec, request);
}

HttpResult HttpClient::readWhole(const HttpRequestDescription &spec, OpenRequest &request)
{
    QNetworkReply *reply = request.reply.get();
    const TransferGuard &guard = *request.guard;
    std::optional<HttpResponse> response;
    if (const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); status.isValid()) {
        bool jsonType = false;
        response = readHead(reply, status.toInt(), &jsonType, m_lastHeadLines, m_lastHead);
        // Kept shared, not copied: the next answer of the same kind costs no new texts.
        m_lastHeadLines = reply->rawHeaderPairs();
        m_lastHead = response->headers;
        if (!guard.abortError())
            response->rawBody = reply->readAll();
        decodeBodyOfType(*response, spec.options.responseType, jsonType);
    }
    std::optional<HttpError> error = guard.abortError();
    if (!error)
        error = errorForReply(reply, response);
    if (!error && response)
        error = bodyPastLimit(spec.options.maxBodyBytes, response->rawBody.size());
    // The reply is finished and read: it and its guard wait for the clock's next safe point instead of
    // the loop's, so neither's teardown delays the caller's next step.
    m_clock.retire(request.reply.release(), std::move(request.guard));
    if (error) {
        runErrorChain(spec, *error);
        return HttpResult::failure(*error);
    }
    runResponseChain(spec, *response);
    return HttpResult::success(std::move(*response));
}

QCoro::Task<HttpStreamResult> HttpClient::sendStreaming(HttpRequestDescription spec)
{
    const std::shared_ptr<HttpClient> self = shared_from_this();
    OpenRequest request = co_await open(spec, OpenUntil::stream);
    if (request.error)
        co_return HttpStreamResult{nullptr, request.error};
    QNetworkReply *reply = request.reply.get();

    HttpResponse head = readResponseHead(reply);
    const bool statusOk = head.statusCode >= 200 && head.statusCode <= 299;
    if (!statusOk || (reply->isFinished() && reply->error() != QNetworkReply::NoError)) {
        // A failed answer is read whole, so its envelope reaches the caller.
        if (!reply->isFinished())
            co_await request.guard->untilEnd();
        std::optional<HttpResponse> response;
        if (head.statusCode != 0) {
            response = head;
            response->rawBody = reply->readAll();
            decodeBody(*response, HttpResponseType::json);
        }
        std::optional<HttpError> error = request.guard->abortError();
        if (!error)
            error = errorForReply(reply, response);
        if (error) {
            runErrorChain(spec, *error);
            co_return HttpStreamResult{nullptr, error};
        }
    }
    runResponseChain(spec, head);
    co_return HttpStreamResult{
        std::make_shared<HttpByteStream>(std::move(request.reply), std::move(request.guard), head, self),
        std::nullopt};
}

QCoro::Task<HttpResult> HttpClient::download(HttpRequestDescription spec, QString filePath)
{
    const std::shared_ptr<HttpClient> self = shared_from_this();
    spec.options.responseType = HttpResponseType::bytes;
    QSaveFile file(filePath);
    // Downloads are the user's files (chat images, previews, audio): the owner's alone.
    if (!AppFolders::openPrivate(file)) {
        const HttpError error = makeError(HttpErrorKind::unknown, QStringLiteral("Cannot write the download file"),
                                          file.errorString());
        runErrorChain(spec, error);
        co_return HttpResult::failure(error);
    }
    OpenRequest request = co_await open(spec, OpenUntil::head);
    if (request.error) {
        file.cancelWriting();
        co_return HttpResult::failure(*request.error);
    }
    QNetworkReply *reply = request.reply.get();
    TransferGuard &guard = *request.guard;
    bool writeFailed = false;
    qint64 written = 0;
    const auto drain = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299 || guard.abortError())
            return;
        const QByteArray chunk = reply->readAll();
        written += chunk.size();
        // Nothing past the limit reaches the disk.
        if (!guard.acceptBody(written))
            return;
        if (file.write(chunk) < 0)
            writeFailed = true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    drain(); // what came with the head
    if (!reply->isFinished())
        co_await guard.untilEnd();

    std::optional<HttpResponse> response;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        response = readResponseHead(reply);
    std::optional<HttpError> error = guard.abortError();
    if (!error)
        error = errorForReply(reply, response);
    QByteArray rest;
    if (!error) {
        rest = reply->readAll();
        error = bodyPastLimit(spec.options.maxBodyBytes, written + rest.size());
    }
    if (!error) {
        if (file.write(rest) < 0 || writeFailed || !file.commit())
            error = makeError(HttpErrorKind::unknown, QStringLiteral("Cannot write the download file"), file.errorString());
    }
    if (error) {
        file.cancelWriting();
        if (response && !response->rawBody.size() && reply->isOpen())
            response->rawBody = reply->readAll();
        runErrorChain(spec, *error);
        co_return HttpResult::failure(*error);
    }
    runResponseChain(spec, *response);
    co_return HttpResult::success(std::move(*response));
}

} // namespace vexo
