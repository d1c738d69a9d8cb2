/*
 * Answers meeting translation and selection requests with server-sent event streams, and answers
 * translation status and the points pre-check with plain JSON. A handler checks the caller, takes
 * any pending fault out of the shared MeetingState, builds the full list of frames and lets
 * writeStream send them and close the connection. A translation that ran without a fault is stored
 * in that state, where the status route finds it. The control routes write the faults and
 * pre-check answers that later requests pick up, so a test has to post them before the request
 * they are meant for.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/meeting_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace vexo::gateway {

namespace {

// Builds one server-sent event. The blank line at the end is what completes the event for the
// client, and compact JSON has no line breaks, so one data line is enough. With event "error" and
// {"end":true} the result is "event: error", then "data: {"end":true}", then an empty line.
// Without an event name that line is left out and clients treat it as a plain message.
QByteArray frame(const QJsonObject &data, const QByteArray &event = {})
{
    QByteArray bytes;
    if (!event.isEmpty())
        bytes += "event: " + event + '\n';
    return bytes + "data: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// Writes an event stream of the frames (cut short or ended by an error frame as the fault says) and
// closes the connection, the way the server ends one.
void writeStream(QHttpServerResponder &responder, QList<QByteArray> frames, const QByteArray &endFrame,
                 const std::optional<MeetingState::StreamFault> &fault, const QByteArray &errorFrame)
{
    QTcpSocket *socket = responder.socket();
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader("Content-Type", "text/event-stream");
    responder.writeHeader("Cache-Control", "no-cache");
    // No length header is written here, so closing the connection is what tells the client that
    // the body is over.
    responder.writeHeader("Connection", "close");
    // A line that starts with a colon is a comment in an event stream and clients skip it. It is
    // still sent when a fault cuts away every frame.
    QByteArray body = ": stream\n\n";
    // Scripted frames replace everything else: the normal frames, the end frame, the cut and the
    // error frame are all ignored. The data is written as given, so it need not be valid JSON.
    if (fault && fault->frames) {
        for (const auto &[event, data] : *fault->frames)
            body += (event.isEmpty() ? QByteArray() : "event: " + event + '\n') + "data: " + data + "\n\n";
        responder.writeBody(body);
        // disconnectFromHost lets pending bytes go out before it closes, whereas an abort would
        // drop them.
        socket->disconnectFromHost();
        return;
    }
    // The end frame joins the list before the cut, so endAfterFrames counts it too. With three
    // frames plus the end frame, a value of 2 keeps the first two, 0 keeps none, and 4 or more
    // keeps all of them. A negative value means no cut.
    frames.append(endFrame);
    if (fault && fault->endAfterFrames >= 0)
        frames = frames.mid(0, fault->endAfterFrames);
    // Without a cut the error frame takes the place of the end frame: three frames and an end
    // become three frames and an error. With a cut it follows whatever was kept, so a cut at 1
    // sends one frame and then the error. removeLast cannot meet an empty list because the end
    // frame was just appended.
    if (fault && fault->errorFrame) {
        if (!(fault->endAfterFrames >= 0))
            frames.removeLast();
        frames.append(errorFrame);
    }
    // The frames go out joined in one write, so there is no pause between them.
    for (const QByteArray &f : std::as_const(frames))
        body += f;
    responder.writeBody(body);
    socket->disconnectFromHost();
}

// The user of a signed-in request whose body names the same user, or none after refusing it.
std::optional<QString> bodyUser(GatewayServer &server, const GatewayRequest &request, QHttpServerResponder &r)
{
    // An empty result means the response has already been written, so callers must return at once
    // and leave the responder alone.
    const std::optional<QString> user = requireSession(server, request, r);
    if (!user)
        return std::nullopt;
    const QJsonObject body = request.bodyObject();
    // userId is optional: a body without it passes, but one that is present has to match the
    // session user.
    if (body.contains(QStringLiteral("userId")) && bodyText(body.value(QStringLiteral("userId"))) != *user) {
        writeFailure(r, QStringLiteral("FORBIDDEN"), QStringLiteral("userId does not match the session"));
        return std::nullopt;
    }
    // Looked up last, so a request refused above never gets as far as a scripted answer. The
    // caller gets the same empty result as for a refusal, since here too the reply is already
    // sent.
    if (const std::optional<QByteArray> scripted = server.areaState<MeetingState>().takeScriptedAnswer(request.path())) {
        r.write(*scripted, "application/json");
        return std::nullopt;
    }
    return user;
}

// A refusal the fault asks for: true when it answered.
bool refused(const std::optional<MeetingState::StreamFault> &fault, QHttpServerResponder &r)
{
    // A refuseStatus of 0 means no refusal. When it is set, the request ends here and the rest of
    // the fault has no effect.
    if (!fault || fault->refuseStatus == 0)
        return false;
    writeFailure(r, QStringLiteral("SERVICE_UNAVAILABLE"), QStringLiteral("服务繁忙"),
                 QHttpServerResponder::StatusCode(fault->refuseStatus));
    return true;
}

// Gives a predictable text that tests can compare: target "en" and text "Hello" give "[en] Hello".
// Both arguments are filled in by one call, so a "%1" inside the first is not replaced again.
QString translated(const QString &target, const QString &text)
{
    return QStringLiteral("[%1] %2").arg(target, text);
}

// The two routes share translations and translationDone under the key made from meeting and target
// language. The translate route fills them and the status route only reads, so each language of a
// meeting has its own status.
void addTranslateRoutes(GatewayServer &server)
{
    using M = GatewayServer::Method;
    server.addRoute(M::Post, QStringLiteral("/quarnasst-meeting/v0/meeting/translate/status"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&r) {
                        const std::optional<QString> user = bodyUser(server, request, r);
                        if (!user)
                            return;
                        MeetingState &state = server.areaState<MeetingState>();
                        const QJsonObject body = request.bodyObject();
                        const QString meetingId = bodyText(body.value(QStringLiteral("meetingId")));
                        const QString target = body.value(QStringLiteral("targetLanguage")).toString();
                        if (!state.find(*user, meetingId)) {
                            writeFailure(r, QStringLiteral("MEETING_NOT_FOUND"), QStringLiteral("会议不存在"));
                            return;
                        }
                        const QString key = MeetingState::translationKey(meetingId, target);
                        // A key that was never stored reads as false, so a translation that was
                        // not started and one that was cut short look the same here.
                        const bool complete = state.translationDone.value(key);
                        QJsonObject content{{"meetingId", meetingId}, {"targetLanguage", target}, {"complete", complete}};
                        if (complete) {
                            QJsonArray segments;
                            // The hash has no fixed order, so the segments do not follow the
                            // meeting and have to be matched by segmentId.
                            const QHash<QString, QString> texts = state.translations.value(key);
                            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                                segments.append(QJsonObject{{"segmentId", it.key()}, {"translatedText", it.value()}});
                            content.insert(QStringLiteral("segments"), segments);
                        }
                        writeOk(r, content);
                    });

    server.addRoute(M::Post, QStringLiteral("/quarnasst-meeting/v0/meeting/translate"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&r) {
                        const std::optional<QString> user = bodyUser(server, request, r);
                        if (!user)
                            return;
                        MeetingState &state = server.areaState<MeetingState>();
                        // Takes the fault and clears it in one step, so it hits a single request.
                        // This comes before the meeting lookup, so a request for an unknown
                        // meeting uses the fault up as well, while one stopped in bodyUser leaves
                        // it in place.
                        const std::optional<MeetingState::StreamFault> fault = std::exchange(state.translateFault, {});
                        if (refused(fault, r))
                            return;
                        const QJsonObject body = request.bodyObject();
                        const QString meetingId = bodyText(body.value(QStringLiteral("meetingId")));
                        const QString target = body.value(QStringLiteral("targetLanguage")).toString();
                        const MeetingState::Meeting *meeting = state.find(*user, meetingId);
                        if (!meeting) {
                            writeFailure(r, QStringLiteral("MEETING_NOT_FOUND"), QStringLiteral("会议不存在"));
                            return;
                        }
                        const QString key = MeetingState::translationKey(meetingId, target);
                        QList<QByteArray> frames;
                        QHash<QString, QString> texts;
                        for (const QJsonObject &segment : meeting->segments) {
                            const QString id = bodyText(segment.value(QStringLiteral("segmentId")));
                            const QString text = translated(target, segment.value(QStringLiteral("text")).toString());
                            // If two segments share an id, the later text wins in the stored
                            // result, although both frames are still streamed.
                            texts.insert(id, text);
                            frames.append(frame({{"meetingId", meetingId},
                                                 {"segmentId", id},
                                                 {"targetLanguage", target},
                                                 {"translatedText", text},
                                                 {"end", false}}));
                        }
                        // Any fault at all keeps the result from being stored, even one that
                        // leaves the stream unchanged. A result stored earlier for the same key
                        // stays, so status can still report complete after a faulty run.
                        const bool whole = !fault;
                        if (whole) {
                            state.translations.insert(key, texts);
                            state.translationDone.insert(key, true);
                        }
                        const QString message = fault && !fault->errorMessage.isEmpty() ? fault->errorMessage
                                                                                        : QStringLiteral("翻译服务异常");
                        // Both closing frames are built on every call and writeStream picks
                        // between them. The error values are therefore guarded against an absent
                        // fault, though they are sent only when errorFrame is set.
                        writeStream(r, frames, frame({{"meetingId", meetingId}, {"targetLanguage", target}, {"end", true}}),
                                    fault,
                                    frame({{"meetingId", meetingId},
                                           {"targetLanguage", target},
                                           {"end", true},
                                           {"errorCode", fault ? fault->errorCode : QString()},
                                           {"errorMessage", message}}));
                    });
}

void addSelectionRoutes(GatewayServer &server)
{
    using M = GatewayServer::Method;
    server.addRoute(M::Post, QStringLiteral("/quarnasst-meeting/v1/meeting/selection-interpret"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&r) {
                        // Uses the session check directly instead of bodyUser, so scripted answers
                        // do not apply to this route and tests steer it through interpretFault.
                        const std::optional<QString> user = requireSession(server, request, r);
                        if (!user)
                            return;
                        MeetingState &state = server.areaState<MeetingState>();
                        // Cleared before the parameters are checked, so a request that fails with
                        // PARAM_INVALID also uses up the fault.
                        const std::optional<MeetingState::StreamFault> fault = std::exchange(state.interpretFault, {});
                        if (refused(fault, r))
                            return;
                        const QJsonObject body = request.bodyObject();
                        const QString taskId = body.value(QStringLiteral("taskId")).toString();
                        const QString selected = body.value(QStringLiteral("selectedText")).toString();
                        // toString gives an empty string for anything that is not a JSON string,
                        // so a numeric meetingId is refused here. The meeting is not looked up:
                        // its id only has to be non-blank.
                        if (taskId.isEmpty() || selected.trimmed().isEmpty() ||
                            body.value(QStringLiteral("meetingId")).toString().trimmed().isEmpty()) {
                            writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
                            return;
                        }
                        const QStringList parts{QStringLiteral("「%1」").arg(selected), QStringLiteral("指的是会议中提到的内容，"),
                                                QStringLiteral("结合上下文可理解为一项待确认的安排。")};
                        // The seq values run without gaps: 0 for the start, 1 to 3 for the three
                        // parts and 4 for the end. The end value follows parts.size(), so adding a
                        // part keeps the numbering right.
                        QList<QByteArray> frames{frame({{"type", "start"}, {"taskId", taskId}, {"seq", 0}})};
                        for (int i = 0; i < parts.size(); ++i)
                            frames.append(frame({{"type", "chunk"}, {"taskId", taskId}, {"content", parts.at(i)}, {"seq", i + 1}}));
                        const QString message = fault && !fault->errorMessage.isEmpty() ? fault->errorMessage
                                                                                        : QStringLiteral("解读服务异常");
                        // Only the error frame has an event name, and it carries neither type nor
                        // seq, so a client has to recognise it by the event line.
                        writeStream(r, frames,
                                    frame({{"type", "end"}, {"taskId", taskId}, {"content", QString()}, {"seq", int(parts.size()) + 1}}),
                                    fault,
                                    frame({{"taskId", taskId},
                                           {"code", fault ? fault->errorCode : QString()},
                                           {"message", message},
                                           {"retryable", fault && fault->retryable}},
                                          "error"));
                    });

    server.addRoute(M::Post, QStringLiteral("/quarnasst-admin/points/tasks/precheck"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&r) {
                        const std::optional<QString> user = bodyUser(server, request, r);
                        if (!user)
                            return;
                        const QJsonObject body = request.bodyObject();
                        if (body.value(QStringLiteral("abilityCode")).toString() != QLatin1String("MEETING_RECORDING")) {
                            writeFailure(r, QStringLiteral("ABILITY_UNKNOWN"), QStringLiteral("未知能力"));
                            return;
                        }
                        const MeetingState &state = server.areaState<MeetingState>();
                        // A denial is still a successful answer with allowed set to false. The
                        // failure reply is kept for an unknown ability code.
                        writeOk(r, QJsonObject{{"allowed", state.precheckAllowed}, {"accountLevel", state.accountLevel}});
                    });
}

// Each kind of stream has one fault slot, so a second post before the next stream replaces the
// first instead of queuing behind it.
void addStreamControls(GatewayServer &server)
{
    using M = GatewayServer::Method;
    // {"stream": "translate" | "selection", "refuseStatus", "endAfterFrames", "errorFrame", "errorCode",
    //  "errorMessage", "retryable", "frames": [{"event", "data"}]}: what the next stream of that kind does.
    server.addRoute(M::Post, QStringLiteral("/__control/meeting/stream-fault"), [&server](const GatewayRequest &request,
                                                                                        QHttpServerResponder &&r) {
        const QJsonObject body = request.bodyObject();
        MeetingState::StreamFault fault;
        fault.refuseStatus = body.value(QStringLiteral("refuseStatus")).toInt();
        // The default is -1 because 0 already has a meaning, namely to send no frames at all.
        fault.endAfterFrames = body.value(QStringLiteral("endAfterFrames")).toInt(-1);
        fault.errorFrame = body.value(QStringLiteral("errorFrame")).toBool();
        // A missing code keeps the default of StreamFault, while a missing message stays empty and
        // lets the stream route put in its own text.
        fault.errorCode = body.value(QStringLiteral("errorCode")).toString(fault.errorCode);
        fault.errorMessage = body.value(QStringLiteral("errorMessage")).toString();
        fault.retryable = body.value(QStringLiteral("retryable")).toBool();
        // Tests for the key and not for content: an empty list still counts as a script and gives
        // a stream without events, while a missing key leaves the normal frames in use.
        if (body.contains(QStringLiteral("frames"))) {
            QList<QPair<QByteArray, QByteArray>> frames;
            for (const QJsonValue &f : body.value(QStringLiteral("frames")).toArray()) {
                const QJsonObject o = f.toObject();
                const QJsonValue data = o.value(QStringLiteral("data"));
                // A string is sent exactly as written, which allows data that is not JSON. An
                // object is written compactly, and any other value, such as a number or an array,
                // ends up as {}.
                frames.append({o.value(QStringLiteral("event")).toString().toUtf8(),
                               data.isString() ? data.toString().toUtf8()
                                               : QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)});
            }
            fault.frames = frames;
        }
        // Only the exact text "selection" picks the interpret slot; a missing or different name
        // sets the translate fault.
        MeetingState &state = server.areaState<MeetingState>();
        (body.value(QStringLiteral("stream")).toString() == QLatin1String("selection") ? state.interpretFault
                                                                                     : state.translateFault) = fault;
        writeOk(r);
    });
    // {"allowed": bool, "accountLevel": text}: the pre-check's next answers.
    server.addRoute(M::Post, QStringLiteral("/__control/meeting/precheck"), [&server](const GatewayRequest &request,
                                                                                    QHttpServerResponder &&r) {
        const QJsonObject body = request.bodyObject();
        MeetingState &state = server.areaState<MeetingState>();
        // The two defaults differ: a missing "allowed" goes back to true, while a missing
        // "accountLevel" keeps its current value. Posting {} therefore lifts a denial without
        // touching the level. The pre-check does not clear these values, so they hold until the
        // next post.
        state.precheckAllowed = body.value(QStringLiteral("allowed")).toBool(true);
        state.accountLevel = body.value(QStringLiteral("accountLevel")).toString(state.accountLevel);
        writeOk(r);
    });
}

} // namespace

// The meeting event streams (after-the-fact translation, selection explanation), the recording
// points pre-check and their test controls.
void register_meeting_stream_routes(GatewayServer &server)
{
    // These calls only add routes for separate paths and do not depend on each other's order. The
    // handlers fetch the shared state per request through the captured server reference, so the
    // server must outlive them.
    addTranslateRoutes(server);
    addSelectionRoutes(server);
    addStreamControls(server);
}

} // namespace vexo::gateway
