/*
 * Asks the server to explain a selected text and passes the streamed answer to the caller as typed
 * events. interpret checks the meeting id, posts the request, and reads the reply frame by frame
 * through parseSseFrame. Failures to start, open or read the stream reach the caller through the
 * same callback, as error events built in one place. Cancelling while the stream is being opened
 * ends the task without an event.
 */
#include "services/meeting/meeting_word_interpret_http_service.h"

#include "common/json_read.h"
#include "generated/l10n.h"
#include "network/common_request_headers.h"
#include "network/http_manager.h"
#include "services/meeting/meeting_event_stream.h"
#include "services/meeting/meeting_ws_protocol.h"

namespace vexo {

MeetingWordInterpretHttpService::MeetingWordInterpretHttpService(HttpManager &http, const MessageFacility &texts)
    : m_http(http)
    , m_texts(texts)
{
}

std::optional<MeetingWordInterpretSseEvent> MeetingWordInterpretHttpService::parseSseFrame(const SseRecord &frame) const
{
    // A frame without an event name counts as "message". Only the name "error" is told apart; for
    // any other name the payload's own type field decides.
    const QString name = frame.value(QStringLiteral("event")).value_or(QStringLiteral("message")).trimmed().toLower();
    const QByteArrayView data = frame.utf8View(SseFieldKind::data).value_or(QByteArrayView());
    if (data.isEmpty())
        return std::nullopt;
    const std::optional<json::WireTree> tree = json::WireTree::parse(data);
    if (!tree || !tree->root().isMap())
        return std::nullopt;
    const json::WireValue o = tree->root();
    MeetingWordInterpretSseEvent event;
    event.taskId = json::textFormOrNone(o.value(QLatin1StringView("taskId")));
    if (name == QLatin1String("error")) {
        event.type = MeetingWordInterpretEventType::error;
        event.code = json::textFormOrNone(o.value(QLatin1StringView("code")));
        // A missing message is replaced by the generic failure text, while a missing code stays
        // unset, so callers cannot count on having a code.
        event.message = json::textFormOrNone(o.value(QLatin1StringView("message")))
                            .value_or(S::of(m_texts).meetingWordInterpretFailed());
        event.retryable = o.value(QLatin1StringView("retryable")).isTrue();
        return event;
    }
    const QString type = json::textOrEmpty(o.value(QLatin1StringView("type"))).trimmed().toLower();
    event.content = json::textFormOrNone(o.value(QLatin1StringView("content")));
    event.message = json::textFormOrNone(o.value(QLatin1StringView("message")));
    // The sequence number is accepted as an integer, a fraction or a text: 3, 3.7 and " 3 " all
    // give 3. A text that is not a whole number leaves it unset, and the event is still delivered.
    if (const json::WireValue seq = o.value(QLatin1StringView("seq")); seq.isInteger()) {
        event.seq = seq.toInteger();
    } else if (seq.isDouble()) {
        event.seq = qint64(seq.toDouble());
    } else if (seq.isString()) {
        bool ok = false;
        const qint64 parsed = seq.toString().trimmed().toLongLong(&ok);
        if (ok)
            event.seq = parsed;
    }
    // Fields that do not belong to a kind are dropped even if the server sent them: a start keeps
    // no content or number, a chunk no message. An end keeps whatever came.
    if (type == QLatin1String("start")) {
        event.type = MeetingWordInterpretEventType::start;
        event.content.reset();
        event.seq.reset();
    } else if (type == QLatin1String("chunk")) {
        event.type = MeetingWordInterpretEventType::chunk;
        event.message.reset();
    } else if (type == QLatin1String("end")) {
        event.type = MeetingWordInterpretEventType::end;
    } else {
        // An unknown type gives no event, which interpret skips, so new kinds of event do not
        // break the stream.
        return std::nullopt;
    }
    return event;
}

QCoro::Task<void> MeetingWordInterpretHttpService::interpret(MeetingWordInterpretRequest request,
                                                             CancelTokenPtr cancelToken,
                                                             std::function<bool(const MeetingWordInterpretSseEvent &)> onEvent)
{
    // The arguments are taken by value and live in the coroutine's frame, so the lambdas below can
    // refer to them across the waits. The service itself is used after those waits and must
    // outlive the task.
    const S s = S::of(m_texts);
    // The callback's answer is ignored here because each use of this helper is the last event of
    // the task. Failures raised on this side are marked retryable, whereas a server error carries
    // its own flag.
    const auto fail = [&](std::optional<QString> taskId, const QString &code, const QString &message) {
        MeetingWordInterpretSseEvent event;
        event.type = MeetingWordInterpretEventType::error;
        event.taskId = std::move(taskId);
        event.code = code;
        event.message = message;
        event.retryable = true;
        onEvent(event);
    };
    // Checked before anything is sent. This failure carries no task id, unlike the later ones.
    if (request.meetingId.trimmed().isEmpty()) {
        fail(std::nullopt, QStringLiteral("MEETING_ID_EMPTY"), s.meetingWordInterpretMeetingNotReady());
        co_return;
    }
    HttpHeaders headers{{QStringLiteral("accept"), QStringLiteral("text/event-stream")},
                        {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    // The device id is built from the user id among the shared headers: " 42 " gives the prefix, a
    // hyphen and "42". Without a user id the header is left out and the request still goes ahead.
    if (const std::optional<QString> user = headerValue(m_http.syncHeaders(), CommonRequestHeaders::kUserId);
        user && !user->trimmed().isEmpty()) {
        headers.append({QStringLiteral("X-Device-Id"),
                        QStringLiteral("%1-%2").arg(QLatin1String(kMeetingWsDevicePrefix), user->trimmed())});
    }
    const QJsonObject body{{QStringLiteral("taskId"), request.taskId},
                           {QStringLiteral("meetingId"), request.meetingId.trimmed()},
                           {QStringLiteral("selectedText"), request.selectedText.trimmed()},
                           {QStringLiteral("meetingContext"), request.meetingContext},
                           {QStringLiteral("offsetMs"), request.offsetMs},
                           {QStringLiteral("scheduleId"), request.scheduleId}};
    auto openedTask = m_http.postStream(kPath, cancelToken, body, headers);
    const HttpStreamResult opened = co_await openedTask;
    if (opened.error) {
        // A cancelled request was ended by the caller, so it is not reported as a failure.
        if (!isMeetingStreamCancellation(cancelToken, opened.error))
            fail(request.taskId, kTransportFailure, s.meetingWordInterpretFailed());
        co_return;
    }
    // Opening can also come back with neither an error nor a stream, so the pointer is tested
    // before reading.
    if (!opened.stream) {
        fail(request.taskId, QStringLiteral("EMPTY_BODY"), s.meetingWordInterpretFailed());
        co_return;
    }
    auto endTask = readMeetingEventStream(opened.stream, cancelToken, [&](const SseRecord &frame) {
        const std::optional<MeetingWordInterpretSseEvent> event = parseSseFrame(frame);
        // A frame that gives no event answers true to carry on; otherwise the caller's own answer
        // is passed to the reader.
        return !event || onEvent(*event);
    });
    const MeetingEventStreamEnd end = co_await endTask;
    // Only a failed read adds an event. The other outcomes finish silently, so the task's
    // completion, not an end event, marks the finish.
    if (end == MeetingEventStreamEnd::failed)
        fail(request.taskId, kTransportFailure, s.meetingWordInterpretFailed());
}

} // namespace vexo
