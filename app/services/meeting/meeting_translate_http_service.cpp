/*
 * Asks the server for a meeting's translation into one language, either as a single status query
 * or as a running event stream. Both calls read the session and trim the meeting id first, and
 * send nothing when either is missing. The status query answers one result that carries the
 * segments once the translation is complete. The stream turns each record into an event for the
 * caller's callback and reports its own failures through that same callback, as an end event with
 * an error code.
 */
#include "services/meeting/meeting_translate_http_service.h"

#include "common/json_read.h"
#include "generated/l10n.h"
#include "network/http_json.h"
#include "services/meeting/meeting_event_stream.h"

#include <QDebug>

namespace vexo {

MeetingTranslateHttpService::MeetingTranslateHttpService(HttpManager &http, MeetingSessionUser sessionUser,
                                                         const MessageFacility &texts)
    : m_http(http)
    , m_sessionUser(std::move(sessionUser))
    , m_texts(texts)
{
}

QCoro::Task<MeetingTranslateStatusResult> MeetingTranslateHttpService::fetchTranslateStatus(
    QString meetingId, MeetingTranslationTarget target)
{
    const S s = S::of(m_texts);
    const std::optional<QString> user = m_sessionUser();
    const QString id = meetingId.trimmed();
    if (!user || id.isEmpty())
        co_return MeetingTranslateStatusResult{false, {}, s.meetingDetailNetworkError()};
    const QJsonObject body{{QStringLiteral("userId"), *user}, {QStringLiteral("meetingId"), id},
                           {QStringLiteral("targetLanguage"), apiCode(target)}};
    auto resultTask = HttpJson::post(m_http, kStatusPath, {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    const json::WireValue content = envelope.body.value(QLatin1StringView("resContent"));
    // Success needs a 200 as well as an envelope that reports ok; the branches below sort out what
    // is left, so their order decides which text the user sees.
    const bool ok = !result.error && result.response && result.response->statusCode == 200 && envelope.isOk();
    // An absent resContent is let through, but a present one of another type counts as a failure,
    // since the fields below are read from a map.
    if (result.error || (ok && !json::isAbsent(content) && !content.isMap())) {
        qWarning().noquote() << "[MEETING][TRANSLATE] status error: " +
                                    (result.error ? result.error->describe() : QStringLiteral("resContent is not an object"));
        co_return MeetingTranslateStatusResult{false, {},
                                               HttpJson::isHttpServiceUnavailable(result.error) ? s.meetingDetailServiceError()
                                                                                               : s.meetingDetailNetworkError()};
    }
    // A 503 can come as a client error, handled above, or as a plain response. This test must
    // precede the refusal branch, which would show the server's resMessage instead.
    if (result.response && result.response->statusCode == 503)
        co_return MeetingTranslateStatusResult{false, {}, s.meetingDetailServiceError()};
    if (!ok) {
        co_return MeetingTranslateStatusResult{
            false, {}, json::textFormOrNone(envelope.body.value(QLatin1StringView("resMessage"))).value_or(s.meetingDetailNetworkError())};
    }
    MeetingTranslateStatusResult status;
    status.isComplete = json::isJsonTrue(content.value(QLatin1StringView("complete")));
    // Segments are read only from a complete translation; while the server is still working the
    // list stays empty and the caller has to ask again.
    if (status.isComplete) {
        for (const json::WireValue &element : content.value(QLatin1StringView("segments")).elements()) {
            if (!element.isMap())
                continue;
            MeetingTranslatedSegment segment{json::textOrEmpty(element.value(QLatin1StringView("segmentId"))),
                                             json::textOrEmpty(element.value(QLatin1StringView("translatedText")))};
            // A segment without an id is dropped, one with an empty translation is kept.
            if (!segment.segmentId.isEmpty())
                status.segments.append(std::move(segment));
        }
    }
    co_return status;
}

S MeetingTranslateHttpService::texts() const
{
    return S::of(m_texts);
}

std::optional<MeetingTranslateSseEvent> MeetingTranslateHttpService::parseSseFrame(const SseRecord &frame)
{
    // A record without an event name counts as "message", and so does a blank one. Case and outer
    // spaces do not matter: " Message " passes, "ping" is dropped.
    const QString name = frame.value(QStringLiteral("event")).value_or(QStringLiteral("message")).trimmed().toLower();
    if (name != QLatin1String("message") && !name.isEmpty())
        return std::nullopt;
    const QByteArrayView data = frame.utf8View(SseFieldKind::data).value_or(QByteArrayView());
    if (data.isEmpty())
        return std::nullopt;
    const std::optional<json::WireTree> tree = json::WireTree::parse(data);
    if (!tree || !tree->root().isMap())
        return std::nullopt;
    const json::WireValue o = tree->root();
    const json::WireValue end = o.value(QLatin1StringView("end"));
    MeetingTranslateSseEvent event;
    event.segmentId = json::textOrEmpty(o.value(QLatin1StringView("segmentId")));
    event.targetLanguage = json::textOrEmpty(o.value(QLatin1StringView("targetLanguage")));
    // The end mark is accepted as true, as the integer 1 or as the exact text "true"; the texts
    // "1" and "TRUE" do not end the translation.
    event.isEnd = end.isTrue() || (end.isInteger() && end.toInteger() == 1) ||
                  (end.isString() && end.toString() == QLatin1String("true"));
    event.translatedText = json::textFormOrNone(o.value(QLatin1StringView("translatedText")));
    event.errorCode = json::textFormOrNone(o.value(QLatin1StringView("errorCode")));
    event.errorMessage = json::textFormOrNone(o.value(QLatin1StringView("errorMessage")));
    return event;
}

// Completes when the stream is over. A cancellation while opening reports nothing, and a stream
// that closes normally without an end mark adds no end event, so the caller must treat completion
// itself as the end.
QCoro::Task<void> MeetingTranslateHttpService::translateStream(CancelTokenPtr cancelToken, QString meetingId,
                                                               MeetingTranslationTarget target,
                                                               std::function<bool(const MeetingTranslateSseEvent &)> onEvent)
{
    const S s = S::of(m_texts);
    // Captures by reference, which holds across the awaits because the parameters and locals live
    // in the coroutine's frame. The answer of onEvent is ignored here, as nothing is left to read.
    const auto fail = [&](const QString &code, const QString &message) {
        MeetingTranslateSseEvent event;
        event.isEnd = true;
        event.targetLanguage = apiCode(target);
        event.errorCode = code;
        event.errorMessage = message;
        onEvent(event);
    };
    const std::optional<QString> user = m_sessionUser();
    const QString id = meetingId.trimmed();
    if (!user || id.isEmpty()) {
        // This code covers a blank meeting id as well as a missing session.
        fail(QStringLiteral("SESSION_INVALID"), s.meetingDetailNetworkError());
        co_return;
    }
    const QJsonObject body{{QStringLiteral("userId"), *user}, {QStringLiteral("meetingId"), id},
                           {QStringLiteral("targetLanguage"), apiCode(target)}};
    const HttpHeaders headers{{QStringLiteral("accept"), QStringLiteral("text/event-stream")},
                              {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    auto openedTask = m_http.postStream(kStreamPath, cancelToken, body, headers);
    const HttpStreamResult opened = co_await openedTask;
    if (opened.error) {
        if (!isMeetingStreamCancellation(cancelToken, opened.error))
            fail(kHttpClientFailure, s.meetingTranslationFailed());
        co_return;
    }
    if (!opened.stream) {
        fail(QStringLiteral("EMPTY_BODY"), s.meetingTranslationFailed());
        co_return;
    }
    // The callback's bool goes back to the stream reader. Keepalive records and frames that do not
    // parse answer true without reaching onEvent, so one unreadable frame does not end the
    // translation; for a parsed event the caller's own answer counts.
    auto endTask = readMeetingEventStream(opened.stream, cancelToken, [&](const SseRecord &frame) {
        if (frame.value(QStringLiteral("_keepalive")) == QLatin1String("1"))
            return true;
        const std::optional<MeetingTranslateSseEvent> event = parseSseFrame(frame);
        return !event || onEvent(*event);
    });
    const MeetingEventStreamEnd end = co_await endTask;
    // Events delivered before the failure stay with the caller; this end event follows them.
    if (end == MeetingEventStreamEnd::failed)
        fail(kHttpClientFailure, s.meetingTranslationFailed());
}

} // namespace vexo
