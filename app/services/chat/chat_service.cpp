/*
 * Sends chat requests as HTTP POSTs and turns the server-sent events that come back into events on
 * a ChatReplySubscription. Sending, rechat and recover each return a lazy ChatReplyStream; once
 * listened to, a signed-in request ends up in streamRequest(), which opens the stream, reads
 * records through an idle watchdog and reports failures as events. They share m_currentToken, so a
 * new request cancels the one before it. Sending reads the session when the stream is listened to,
 * the other two when they are called. Stopping a reply is a separate plain POST that returns an
 * answer envelope.
 */
#include "services/chat/chat_service.h"

#include "common/clock.h"
#include "common/json_read.h"
#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "network/http_byte_stream.h"
#include "network/http_interceptors.h"
#include "network/http_json.h"
#include "network/http_manager.h"
#include "network/sse_frame_parser.h"
#include "network/sse_record_stream.h"

#include <QDateTime>
#include <QDebug>


namespace vexo {

namespace {

const QString kCancelled = QStringLiteral("Cancelled");

HttpHeaders streamHeaders()
{
    return {{QStringLiteral("accept"), QStringLiteral("text/event-stream")},
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

ChatStopAnswer errorEnvelope(const QString &message)
{
    return {QStringLiteral("ERROR"), message};
}

ChatStopAnswer stopAnswerOf(const std::optional<HttpResponse> &response)
{
    // The envelope holds the tree its values point into.
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(response);
    return {json::textOrEmpty(envelope.body.value(QLatin1StringView("resCode"))),
            json::textOrEmpty(envelope.body.value(QLatin1StringView("resMessage")))};
}

QJsonObject stopBody(const QString &conversationId, const QString &messageId)
{
    QJsonObject body;
    body.insert(QStringLiteral("conversationId"), conversationId);
    body.insert(QStringLiteral("messageId"), messageId);
    return body;
}

// A request the session guard refused was never stopped by anyone: it fails like the transport.
bool isCancellation(const std::optional<HttpError> &error)
{
    return error && error->kind == HttpErrorKind::cancelled && !AuthSessionInterceptor::refused(*error);
}

} // namespace

ChatService::ChatService(HttpManager &http, Clock &clock, Sources sources, QObject *parent)
    : QObject(parent), m_http(http), m_clock(clock), m_sources(std::move(sources))
{
}

// m_ownClock is declared before m_clock, so it already holds the clock when the reference is
// bound. Binding to the parameter instead would dereference a pointer that has been moved from.
ChatService::ChatService(HttpManager &http, std::unique_ptr<Clock> clock, Sources sources, QObject *parent)
    : QObject(parent), m_ownClock(std::move(clock)), m_http(http), m_clock(*m_ownClock), m_sources(std::move(sources))
{
}

ChatService::~ChatService()
{
    dispose();
}

// The nickname is the one key left out when it is empty; the others are present even without a
// value. The time is sent as a decimal string, not as a JSON number.
QJsonObject ChatService::buildInputs(const UserSession &session, const std::optional<UserLocation> &location) const
{
    const UserLocation where = location.value_or(UserLocation());
    QJsonObject inputs{
        {QStringLiteral("user_id"), session.userId},
        {QStringLiteral("user_now_date"), QString::number(m_clock.nowMs())},
        {QStringLiteral("user_timezone"), m_sources.timeZoneId ? m_sources.timeZoneId() : QString()},
        {QStringLiteral("user_province"), where.province},
        {QStringLiteral("user_city"), where.city},
        {QStringLiteral("user_district"), where.district},
        {QStringLiteral("user_longitude"), where.longitude},
        {QStringLiteral("user_latitude"), where.latitude},
    };
    if (const QString nickname = session.userNickname.value_or(QString()); !nickname.isEmpty())
        inputs.insert(QStringLiteral("user_nickname"), nickname);
    return inputs;
}

// Text "hi" with two attachments gives three entries. Empty text adds no entry, so without
// attachments the array is empty.
QJsonArray ChatService::buildContents(const QString &text, const std::optional<QJsonArray> &attachments)
{
    QJsonArray contents;
    if (!text.isEmpty()) {
        contents.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                    {QStringLiteral("text"), text},
                                    {QStringLiteral("url"), QString()}});
    }
    if (attachments) {
        for (const QJsonValue &item : *attachments)
            contents.append(item);
    }
    return contents;
}

// Lets a caller without a valid session still get a normal stream: the listener receives one
// failure event and then done.
ChatReplyStream ChatService::notSignedIn() const
{
    return ChatReplyStream([](std::shared_ptr<ChatReplySubscription> sink) -> QCoro::Task<void> {
        sink->deliver(ChatStreamEvent::failure(QStringLiteral("Not logged in"), ChatStreamFailureKind::transport));
        co_return;
    });
}

// Cached coordinates are returned at once. Otherwise the resolver races a timer, and both fire the
// same one-shot signal, so whichever comes first resumes the send.
QCoro::Task<std::optional<UserLocation>> ChatService::locationForSend()
{
    // Only copies are read after the wait: the service may be gone by then.
    const auto cachedLocation = m_sources.cachedLocation;
    std::optional<UserLocation> cached = cachedLocation ? cachedLocation() : std::nullopt;
    if ((cached && cached->hasCoordinates()) || !m_sources.resolveLocation)
        co_return cached;
    // The send waits for the location at most kLocationWaitMs, then goes out without one.
    auto settled = std::make_shared<OneShotSignal>();
    // Shared with the resolver's coroutine, which may finish after the timeout, when this frame is
    // already gone; it then still has somewhere to write.
    auto resolved = std::make_shared<std::optional<UserLocation>>();
    [](auto resolve, auto settled, auto resolved) -> QCoro::Task<void> {
        try {
            *resolved = co_await resolve();
        } catch (...) {
            // A resolver that throws counts as no location, and the signal below still fires, so
            // the send doesn't have to sit out the full wait.
            resolved->reset();
        }
        settled->fire();
    }(m_sources.resolveLocation, settled, resolved);
    std::unique_ptr<ClockTimer> timer = m_clock.createTimer();
    bool timedOut = false;
    timer->start(kLocationWaitMs, false, [settled, &timedOut] {
        // Becomes true only if the resolver hasn't settled yet. The lambda refers to a local of
        // this frame, which is why the timer is stopped right after the wait.
        timedOut = !settled->done();
        settled->fire();
    });
    // A resolver that finished without suspending has fired already, and a past signal can't wake
    // a new waiter.
    if (!settled->done())
        co_await nextSignal(settled.get(), &OneShotSignal::fired);
    timer->stop();
    if (timedOut) {
        qInfo() << "[Chat] location wait ended after" << kLocationWaitMs << "ms; sending without location";
        co_return std::nullopt;
    }
    if (*resolved && (*resolved)->hasCoordinates())
        co_return *resolved;
    // The resolver gave no coordinates, so the cache is read again; it may have been filled during
    // the wait.
    co_return cachedLocation ? cachedLocation() : std::nullopt;
}

ChatReplyStream ChatService::sendMessage(std::optional<QJsonArray> attachmentContents,
                                         std::optional<QString> conversationId, QString model, QString text,
                                         SendOptions options)
{
    // The producer runs only on listen(), possibly much later, so it holds copies of the arguments
    // and a QPointer that turns null when the service is destroyed.
    QPointer<ChatService> self(this);
    return ChatReplyStream([self, attachmentContents, conversationId, model, text,
                            options](std::shared_ptr<ChatReplySubscription> sink) -> QCoro::Task<void> {
        // Returning without an event still closes the subscription: the listener gets done and
        // nothing else.
        if (!self)
            co_return;
        const std::optional<UserSession> session = self->m_sources.session ? self->m_sources.session() : std::nullopt;
        if (!session || !session->isValid()) {
            sink->deliver(ChatStreamEvent::failure(QStringLiteral("Not logged in"), ChatStreamFailureKind::transport));
            co_return;
        }
        const QJsonArray contents = buildContents(text, attachmentContents);
        const std::optional<UserLocation> location = co_await self->locationForSend();
        // The location wait can last 3 seconds, in which the service may have been destroyed or
        // the listener may have cancelled; no request goes out then.
        if (!self || sink->isCancelled())
            co_return;
        QJsonObject body{
            {QStringLiteral("responseMode"), QStringLiteral("streaming")},
            {QStringLiteral("conversationId"), conversationId.value_or(QString())},
            {QStringLiteral("contents"), contents},
            {QStringLiteral("inputs"), self->buildInputs(*session, location)},
            {QStringLiteral("mode"), options.mode},
            {QStringLiteral("knowledgeChannel"), options.knowledgeChannel},
            {QStringLiteral("model"), model},
        };
        if (const QString original = options.originalMessageId.value_or(QString()); !original.isEmpty())
            body.insert(QStringLiteral("originalMessageId"), original);
        co_await streamRequest(self, kChatPath, body, sink);
    });
}

// The session, time and location are fixed at the call, not at listen(). Only a cached location is
// used, so unlike sendMessage() this doesn't wait for one to be resolved.
ChatReplyStream ChatService::rechat(QString conversationId, QString messageId, QString mode, QString model)
{
    const std::optional<UserSession> session = m_sources.session ? m_sources.session() : std::nullopt;
    if (!session || !session->isValid())
        return notSignedIn();
    const QJsonObject body{
        {QStringLiteral("conversationId"), conversationId},
        {QStringLiteral("messageId"), messageId},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("knowledgeChannel"), QStringLiteral("auto")},
        {QStringLiteral("model"), model},
        {QStringLiteral("inputs"), buildInputs(*session, m_sources.cachedLocation ? m_sources.cachedLocation() : std::nullopt)},
    };
    QPointer<ChatService> self(this);
    return ChatReplyStream([self, body](std::shared_ptr<ChatReplySubscription> sink) -> QCoro::Task<void> {
        co_await streamRequest(self, kRechatPath, body, sink);
    });
}

ChatReplyStream ChatService::recover(QString userMessageId)
{
    const std::optional<UserSession> session = m_sources.session ? m_sources.session() : std::nullopt;
    if (!session || !session->isValid())
        return notSignedIn();
    const QJsonObject body{{QStringLiteral("userMessageId"), userMessageId}};
    QPointer<ChatService> self(this);
    return ChatReplyStream([self, body](std::shared_ptr<ChatReplySubscription> sink) -> QCoro::Task<void> {
        co_await streamRequest(self, kRecoverPath, body, sink);
    });
}

// The service's members are read only before the first wait; after that the coroutine works with
// its own locals and doesn't touch self again.
QCoro::Task<void> ChatService::streamRequest(QPointer<ChatService> self, QString path, QJsonObject body,
                                             std::shared_ptr<ChatReplySubscription> sink)
{
    if (!self)
        co_return;
    // Has to come before the new token is stored, as the old one can't be reached through the
    // service afterwards. The earlier request then reports a cancelled failure to its own
    // listener.
    if (self->m_currentToken)
        self->m_currentToken->cancel(QStringLiteral("superseded"));
    const CancelTokenPtr token = CancelToken::create();
    self->m_currentToken = token;
    HttpManager &http = self->m_http;
    Clock &clock = self->m_clock;
    const SseIdleWatchdog::Probe probe = self->m_sources.probeReachable;

    // Tasks are made before they are awaited: g++ 12 mishandles temporaries inside a co_await.
    QCoro::Task<HttpStreamResult> opening = http.postStream(path, token, body, streamHeaders());
    const HttpStreamResult opened = co_await opening;
    // Tested before the general error check, because a cancelled request can also carry an error
    // and would otherwise be reported as a network error.
    if (token->isCancelled() || isCancellation(opened.error)) {
        sink->deliver(ChatStreamEvent::failure(kCancelled, ChatStreamFailureKind::cancelled));
        co_return;
    }
    if (opened.error) {
        sink->deliver(ChatStreamEvent::failure(QStringLiteral("Network error: ") + opened.error->describe(),
                                               ChatStreamFailureKind::transport));
        co_return;
    }
    if (!opened.stream || opened.stream->head().statusCode != 200) {
        // A missing stream counts as status 0, so the listener reads "HTTP 0", while a 503 answer
        // reads "HTTP 503". A refused stream is cancelled because its body isn't read.
        const int status = opened.stream ? opened.stream->head().statusCode : 0;
        if (opened.stream)
            opened.stream->cancel();
        sink->deliver(ChatStreamEvent::failure(QStringLiteral("HTTP %1").arg(status), ChatStreamFailureKind::transport));
        co_return;
    }

    SseIdleWatchdog guard(opened.stream, probe, clock);
    SseRecordStream records(guard);
    // Each event is handled and let go before the next frame is read, so the reader reuses its room.
    ChatStreamReader reader;
    while (const std::optional<SseRecordBatch> batch = co_await records.next()) {
        for (const SseRecord &record : *batch) {
            // Both cancellations are checked for each record, since a handler run by deliver() may
            // cancel between two records of one batch.
            if (token->isCancelled()) {
                guard.cancel();
                sink->deliver(ChatStreamEvent::failure(kCancelled, ChatStreamFailureKind::cancelled));
                co_return;
            }
            // The listener's own cancel ends silently because its subscription drops further
            // events anyway; a cancelled token is reported above.
            if (sink->isCancelled()) {
                guard.cancel();
                co_return;
            }
            const QByteArrayView data = record.utf8View(SseFieldKind::data).value_or(QByteArrayView());
            // A record with no data field, or an empty one, never reaches the reader and so can't
            // finish the reply.
            if (data.isEmpty())
                continue;
            const ChatStreamEvent event = reader.read(record.utf8View(SseFieldKind::event), data);
            sink->deliver(event);
            // The finishing event ends the reading at once; records left in the batch are dropped
            // and the connection isn't held until the server closes it.
            if (event.finished) {
                guard.cancel();
                co_return;
            }
        }
        // Catches a cancel made while the batch's last record was handled, before the loop waits
        // for more input.
        if (sink->isCancelled()) {
            guard.cancel();
            co_return;
        }
    }

    // Tested before the token, so an idle stream is reported as a transport failure even when the
    // token is cancelled too, as it is just below.
    if (const auto &timeout = guard.timeout()) {
        if (!token->isCancelled())
            token->cancel(QStringLiteral("stream idle"));
        sink->deliver(ChatStreamEvent::failure(QStringLiteral("Stream idle: ") + timeout->reason(),
                                               ChatStreamFailureKind::transport));
        co_return;
    }
    if (token->isCancelled() || isCancellation(guard.inputError())) {
        sink->deliver(ChatStreamEvent::failure(kCancelled, ChatStreamFailureKind::cancelled));
        co_return;
    }
    if (records.error()) {
        sink->deliver(ChatStreamEvent::failure(QStringLiteral("Network error: ") + *records.error(),
                                               ChatStreamFailureKind::transport));
        co_return;
    }
    // The input ended without an error but also without a finishing event, so the reply may be
    // incomplete and counts as failed.
    sink->deliver(ChatStreamEvent::failure(QStringLiteral("Stream closed before finish"),
                                           ChatStreamFailureKind::transport));
}

QCoro::Task<ChatStopAnswer> ChatService::stopGeneration(QString conversationId, QString messageId)
{
    const std::optional<UserSession> session = m_sources.session ? m_sources.session() : std::nullopt;
    if (!session || !session->isValid())
        co_return errorEnvelope(QStringLiteral("Not logged in"));
    HttpJson::PostArgs args;
    args.data = QJsonValue(stopBody(conversationId, messageId));
    QCoro::Task<HttpResult> request = HttpJson::post(m_http, kStopPath, std::move(args));
    const HttpResult answer = co_await request;
    // An error status with a body still carries an envelope, whose own code and message are
    // returned. Only an error without a body, such as a lost connection, becomes "ERROR" with the
    // description.
    if (answer.error && !(answer.error->response && answer.error->response->hasBody()))
        co_return errorEnvelope(answer.error->describe());
    co_return stopAnswerOf(answer.error ? answer.error->response : answer.response);
}

// Only marks the token. The running streamRequest() notices at its next check and delivers the
// cancelled failure itself.
void ChatService::cancel()
{
    if (m_currentToken)
        m_currentToken->cancel(QStringLiteral("cancelled"));
}

// Safe to repeat is not assumed by the destructor, which calls this as well; a request still
// running keeps its own token pointer and sees the cancellation through it.
void ChatService::dispose()
{
    if (m_currentToken)
        m_currentToken->cancel(QStringLiteral("dispose"));
}

} // namespace vexo
