#include "tools/gateway/audio_duration.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/meeting_processing_state.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace vexo::gateway {

namespace {

const QString kMeeting = QStringLiteral("/quarnasst-meeting/");
// How long a recording's signed address plays.
// The transcript the stand-in makes of an imported file, which it cannot listen to: this many
// turns spread over the recording's length, or over the made-up length when the stored bytes hold
// no audio it can read.
constexpr int kImportedSegments = 4;
constexpr qint64 kUnreadableImportMs = 120'000;

// The visible meeting templates, one recommended group.
QJsonArray meetingTemplates()
{
    return QJsonArray{
        QJsonObject{{"id", "tpl-sales"}, {"name", QStringLiteral("销售拜访")}, {"description", QStringLiteral("客户需求与跟进")}},
        QJsonObject{{"id", "tpl-interview"}, {"name", QStringLiteral("招聘面试")}, {"description", QStringLiteral("候选人评估")}}};
}

// The instant a stored "createdAt" names, read as the wall clock it is written in (so the order
// does not depend on the machine's zone); none when it is not a date and time.
std::optional<qint64> createdAtMs(const QString &createdAt)
{
    QString text = createdAt.trimmed();
    if (const qsizetype blank = text.indexOf(QLatin1Char(' ')); blank > 0)
        text[blank] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed.setTimeSpec(Qt::UTC);
    return parsed.toMSecsSinceEpoch();
}

// The list row fields the meeting list sorts by; a meeting without a key sorts as the oldest.
std::optional<std::function<qint64(const MeetingState::Meeting &)>> sortKeyNamed(const QString &field)
{
    if (field == QLatin1String("createdAt"))
        return [](const MeetingState::Meeting &m) { return createdAtMs(m.createdAt).value_or(std::numeric_limits<qint64>::min()); };
    if (field == QLatin1String("startTime"))
        return [](const MeetingState::Meeting &m) { return m.startTime; };
    if (field == QLatin1String("endTime"))
        return [](const MeetingState::Meeting &m) { return m.endTime; };
    return std::nullopt;
}

// The task list an edit leaves: the edit's tasks in its order. A task sent with the id of a stored
// one keeps that one's done flag, status and owner flag, as the edit carries only its texts; a task
// sent without an id is new and gets an id of the server's, so it can be ticked off later.
QList<QJsonObject> editedTodos(const QList<QJsonObject> &stored, const QJsonArray &edited, MeetingState &state)
{
    QList<QJsonObject> out;
    for (const QJsonValue &value : edited) {
        const QJsonObject sent = value.toObject();
        const QString id = bodyText(sent.value(QStringLiteral("id"))).trimmed();
        const auto kept = std::find_if(stored.cbegin(), stored.cend(), [&id](const QJsonObject &todo) {
            return !id.isEmpty() && bodyText(todo.value(QStringLiteral("id"))) == id;
        });
        QJsonObject todo = kept != stored.cend()
            ? *kept
            : QJsonObject{{"id", id.isEmpty() ? state.nextId(QStringLiteral("todo")) : id},
                          {"completed", false},
                          {"status", 0},
                          {"isRecorderTodo", false}};
        for (const char *key : {"event", "assignee", "datetime"})
            todo.insert(QLatin1String(key), sent.value(QLatin1String(key)).toString());
        out.append(todo);
    }
    return out;
}

// A handler that gets the signed-in user, the body and the meeting state.
using UserHandler = std::function<void(const QString &user, const GatewayRequest &, QHttpServerResponder &,
                                       MeetingState &)>;

GatewayServer::RouteHandler signedIn(GatewayServer &server, UserHandler handler)
{
    return [&server, handler](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        // The body's user must be the caller; the real gateway refuses another user's id.
        const QJsonObject body = request.bodyObject();
        if (body.contains(QStringLiteral("userId")) && bodyText(body.value(QStringLiteral("userId"))) != *user) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("userId does not match the session"));
            return;
        }
        MeetingState &state = server.areaState<MeetingState>();
        if (server.isSeeded())
            state.seedDemo(*user);
        if (const std::optional<QByteArray> scripted = state.takeScriptedAnswer(request.path())) {
            responder.write(*scripted, "application/json");
            return;
        }
        handler(*user, request, responder, state);
    };
}

MeetingState::Meeting *meetingOrRefuse(MeetingState &state, const QString &user, const QString &meetingId,
                                       QHttpServerResponder &responder)
{
    MeetingState::Meeting *meeting = state.find(user, meetingId.trimmed());
    if (!meeting)
        writeFailure(responder, QStringLiteral("MEETING_NOT_FOUND"), QStringLiteral("会议不存在"));
    return meeting;
}

// "/quarnasst-meeting/v2/meeting/<id>/<rest>": the decoded id and the rest.
std::pair<QString, QString> idAndRest(const GatewayRequest &request, const QString &prefix)
{
    const QString path = request.url().path(QUrl::FullyEncoded).mid(prefix.size());
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString id = slash < 0 ? path : path.left(slash);
    return {QUrl::fromPercentEncoding(id.toUtf8()), slash < 0 ? QString() : path.mid(slash + 1)};
}

void addMeetingRoutes(GatewayServer &server)
{
    using M = GatewayServer::Method;
    server.addRoute(M::Post, kMeeting + QStringLiteral("v0/meeting/list"),
                    signedIn(server, [](const QString &user, const GatewayRequest &request, QHttpServerResponder &r,
                                        MeetingState &state) {
                        const QJsonObject body = request.bodyObject();
                        const int pageId = std::max(bodyInt(body.value(QStringLiteral("pageId")), 1), 1);
                        const int pageSize = std::max(bodyInt(body.value(QStringLiteral("pageSize")), 20), 1);
                        const int summaryStatus = bodyInt(body.value(QStringLiteral("summaryStatus")), 1);
                        const QString device = body.value(QStringLiteral("recordingDeviceType")).toString().trimmed();
                        const QString field = body.value(QStringLiteral("sortField")).toString(QStringLiteral("createdAt")).trimmed();
                        const QString order = body.value(QStringLiteral("sortOrder")).toString(QStringLiteral("desc")).trimmed().toLower();
                        const auto sortKey = sortKeyNamed(field);
                        if (!sortKey || (order != QLatin1String("desc") && order != QLatin1String("asc"))) {
                            writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
                            return;
                        }
                        state.bringUpToDate(user);
                        QList<const MeetingState::Meeting *> rows;
                        for (const MeetingState::Meeting *meeting : state.meetingsOf(user)) {
                            if ((summaryStatus == 1) != (meeting->summaryStatus == 1))
                                continue;
                            if (!device.isEmpty() && meeting->recordingDeviceType != device)
                                continue;
                            rows.append(meeting);
                        }
                        // Stable, so meetings with equal keys keep the store's order (latest added first).
                        const bool descending = order == QLatin1String("desc");
                        std::stable_sort(rows.begin(), rows.end(), [&](const MeetingState::Meeting *a, const MeetingState::Meeting *b) {
                            const qint64 left = (*sortKey)(*a);
                            const qint64 right = (*sortKey)(*b);
                            return descending ? left > right : left < right;
                        });
                        QJsonArray page;
                        for (qsizetype i = qsizetype(pageId - 1) * pageSize; i < rows.size() && page.size() < pageSize; ++i)
                            page.append(MeetingState::listRow(*rows.at(i)));
                        writeOk(r, QJsonObject{{"pageContent", page},
                                               {"pageId", pageId},
                                               {"pageSize", pageSize},
                                               {"totalCount", rows.size()}});
                    }));

    const QString detailPrefix = kMeeting + QStringLiteral("v0/meeting/");
    server.addPrefixRoute(M::Get, detailPrefix,
                          signedIn(server, [detailPrefix](const QString &user, const GatewayRequest &request,
                                                          QHttpServerResponder &r, MeetingState &state) {
                              const auto [id, rest] = idAndRest(request, detailPrefix);
                              if (!rest.isEmpty()) {
                                  writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no such route"),
                                               QHttpServerResponder::StatusCode::NotFound);
                                  return;
                              }
                              MeetingState::Meeting *meeting = state.find(user, id.trimmed());
                              if (!meeting) {
                                  // A meeting that is gone (or never was) is an OK answer without one.
                                  writeOk(r, QJsonObject());
                                  return;
                              }
                              if (meeting->prepareDetail)
                                  meeting->prepareDetail(*meeting);
                              MeetingState::finishDueTemplateNotes(*meeting, QDateTime::currentMSecsSinceEpoch());
                              writeOk(r, MeetingState::detail(*meeting));
                          }));

    const auto simple = [&server](const QString &path, std::function<bool(MeetingState::Meeting &, const QJsonObject &)> apply) {
        server.addRoute(M::Post, kMeeting + path,
                        signedIn(server, [apply](const QString &user, const GatewayRequest &request,
                                                 QHttpServerResponder &r, MeetingState &state) {
                            const QJsonObject body = request.bodyObject();
                            MeetingState::Meeting *meeting =
                                meetingOrRefuse(state, user, bodyText(body.value(QStringLiteral("meetingId"))), r);
                            if (!meeting)
                                return;
                            if (apply(*meeting, body))
                                writeOk(r);
                            else
                                writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
                        }));
    };
    simple(QStringLiteral("v2/meeting/summary/edit"), [&server](MeetingState::Meeting &m, const QJsonObject &body) {
        if (body.contains(QStringLiteral("detailedSummary"))) {
            // Only the edited parts are sent; they replace their own part of the stored minutes.
            QJsonObject minutes = m.detailedSummary.value(QStringLiteral("detailedSummary")).toObject();
            const QJsonObject edited = body.value(QStringLiteral("detailedSummary")).toObject();
            for (auto it = edited.constBegin(); it != edited.constEnd(); ++it)
                minutes.insert(it.key(), it.value());
            m.detailedSummary.insert(QStringLiteral("detailedSummary"), minutes);
        }
        if (body.contains(QStringLiteral("todo")))
            m.todos = editedTodos(m.todos, body.value(QStringLiteral("todo")).toArray(), server.areaState<MeetingState>());
        return true;
    });
    simple(QStringLiteral("v1/meeting/identity-judgment/update"), [](MeetingState::Meeting &m, const QJsonObject &body) {
        m.identityDescription = body.value(QStringLiteral("description")).toString().trimmed();
        return !m.identityDescription.isEmpty();
    });
    simple(QStringLiteral("v2/meeting/regenerate-module"), [](MeetingState::Meeting &, const QJsonObject &body) {
        static const QStringList modules{QStringLiteral("DETAILED_SUMMARY"), QStringLiteral("AI_INSIGHT"),
                                         QStringLiteral("KNOWLEDGE")};
        return modules.contains(body.value(QStringLiteral("meetingtab")).toString());
    });
    simple(QStringLiteral("v2/meeting/import/retry-pipeline"), [](MeetingState::Meeting &m, const QJsonObject &) {
        m.status = QStringLiteral("Transcribing");
        return true;
    });
    simple(QStringLiteral("v0/meeting/todo/complete"), [](MeetingState::Meeting &m, const QJsonObject &body) {
        const QJsonValue completed = body.value(QStringLiteral("completed"));
        if (!completed.isDouble())
            return false; // the server takes 1 or 0, not a truth value
        for (QJsonObject &todo : m.todos) {
            if (bodyText(todo.value(QStringLiteral("id"))) == bodyText(body.value(QStringLiteral("todoId")))) {
                todo.insert(QStringLiteral("completed"), completed.toInt() == 1);
                return true;
            }
        }
        return false;
    });
    simple(QStringLiteral("v2/meeting/template-note/edit"), [](MeetingState::Meeting &m, const QJsonObject &body) {
        for (QJsonObject &note : m.templateNotes) {
            if (note.value(QStringLiteral("noteId")).toInteger() == body.value(QStringLiteral("noteId")).toInteger()) {
                note.insert(QStringLiteral("markdownContent"), body.value(QStringLiteral("markdownContent")));
                return true;
            }
        }
        return false;
    });
    simple(QStringLiteral("v2/meeting/template-note/delete"), [](MeetingState::Meeting &m, const QJsonObject &body) {
        const qint64 noteId = body.value(QStringLiteral("noteId")).toInteger();
        return m.templateNotes.removeIf([noteId](const QJsonObject &n) {
                   return n.value(QStringLiteral("noteId")).toInteger() == noteId;
               }) > 0;
    });

    server.addRoute(M::Post, kMeeting + QStringLiteral("v2/meeting/delete"),
                    signedIn(server, [](const QString &user, const GatewayRequest &request, QHttpServerResponder &r,
                                        MeetingState &state) {
                        if (state.remove(user, bodyText(request.bodyObject().value(QStringLiteral("meetingId")))))
                            writeOk(r);
                        else
                            writeFailure(r, QStringLiteral("MEETING_NOT_FOUND"), QStringLiteral("会议不存在"));
                    }));

    server.addRoute(M::Post, kMeeting + QStringLiteral("v2/meeting/template-note/tasks"),
                    signedIn(server, [](const QString &user, const GatewayRequest &request, QHttpServerResponder &r,
                                        MeetingState &state) {
                        const QJsonObject body = request.bodyObject();
                        MeetingState::Meeting *meeting =
                            meetingOrRefuse(state, user, bodyText(body.value(QStringLiteral("meetingId"))), r);
                        if (!meeting)
                            return;
                        // Ids are never reused, also after a delete.
                        qint64 noteId = 100;
                        for (const QJsonObject &existing : meeting->templateNotes)
                            noteId = std::max(noteId, existing.value(QStringLiteral("noteId")).toInteger() + 1);
                        const QJsonValue templateId = body.value(QStringLiteral("templateId"));
                        const QJsonObject answer{{"noteId", noteId}, {"templateId", templateId}, {"status", QStringLiteral("PENDING")}};
                        // The meeting's notes carry the template's name, as the real service's details do.
                        QJsonObject note = answer;
                        for (const QJsonValue &known : meetingTemplates()) {
                            if (known.toObject().value(QStringLiteral("id")) == templateId)
                                note.insert(QStringLiteral("templateName"), known.toObject().value(QStringLiteral("name")));
                        }
                        meeting->templateNotes.append(note);
                        if (state.templateNoteMs > 0)
                            meeting->templateNoteDueMs.insert(noteId, QDateTime::currentMSecsSinceEpoch() + state.templateNoteMs);
                        writeOk(r, answer);
                    }));

    server.addRoute(M::Post, kMeeting + QStringLiteral("v2/meeting/share"),
                    signedIn(server, [](const QString &user, const GatewayRequest &request, QHttpServerResponder &r,
                                        MeetingState &state) {
                        const QJsonObject body = request.bodyObject();
                        MeetingState::Meeting *meeting =
                            meetingOrRefuse(state, user, bodyText(body.value(QStringLiteral("meetingId"))), r);
                        if (!meeting)
                            return;
                        if (body.value(QStringLiteral("modules")).toArray().isEmpty()) {
                            writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("请选择分享内容"));
                            return;
                        }
                        writeOk(r, QJsonObject{{"shareUrl", QStringLiteral("https://share.vexo.test/s/") + state.nextId("s")}});
                    }));

    server.addRoute(M::Post, kMeeting + QStringLiteral("v2/meeting/feedback"),
                    signedIn(server, [](const QString &user, const GatewayRequest &request, QHttpServerResponder &r,
                                        MeetingState &state) {
                        const QJsonObject body = request.bodyObject();
                        MeetingState::Meeting *meeting =
                            meetingOrRefuse(state, user, bodyText(body.value(QStringLiteral("meetingId"))), r);
                        if (!meeting)
                            return;
                        const QString type = body.value(QStringLiteral("type")).toString();
                        meeting->feedback.insert(body.value(QStringLiteral("tab")).toString(), type);
                        writeOk(r, QJsonObject{{"status", type}});
                    }));

    server.addRoute(M::Get, kMeeting + QStringLiteral("v2/meeting/templates"),
                    signedIn(server, [](const QString &, const GatewayRequest &, QHttpServerResponder &r, MeetingState &) {
                        writeOk(r, QJsonArray{QJsonObject{{"templateType", "RECOMMEND"},
                                                          {"templateName", QStringLiteral("推荐")},
                                                          {"templates", meetingTemplates()}}});
                    }));

    server.addRoute(M::Post, kMeeting + QStringLiteral("v1/meeting/import/register-from-oss"),
                    signedIn(server, [&server](const QString &user, const GatewayRequest &request, QHttpServerResponder &r,
                                               MeetingState &state) {
                        const QJsonObject body = request.bodyObject();
                        const QString object = body.value(QStringLiteral("ossUrlOrObjectKey")).toString().trimmed();
                        const QString name = body.value(QStringLiteral("name")).toString().trimmed();
                        if (object.isEmpty() || name.isEmpty()) {
                            writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
                            return;
                        }
                        const QString taskId = body.value(QStringLiteral("taskId")).toString().trimmed();
                        const QString taskKey = MeetingState::importTaskKey(user, taskId);
                        if (!taskId.isEmpty() && state.importedTasks.contains(taskKey)) {
                            writeOk(r);
                            return;
                        }
                        const qint64 now = QDateTime::currentMSecsSinceEpoch();
                        MeetingState::Meeting meeting;
                        meeting.userId = user;
                        meeting.title = name;
                        meeting.ossUrl = object;
                        meeting.recordingDeviceType = QStringLiteral("device");
                        // The length comes from the uploaded file, as the server reads it when it takes the file in.
                        const std::optional<QByteArray> stored =
                            server.areaState<ObjectStoreState>().objectForReference(object);
                        const qint64 lengthMs =
                            (stored ? audioDurationMs(*stored) : std::nullopt).value_or(kUnreadableImportMs);
                        meeting.startTime = now;
                        meeting.endTime = now + lengthMs;
                        meeting.meetingId = state.nextId(QStringLiteral("m"));
                        const auto turnStart = [lengthMs](int turn) { return lengthMs * turn / kImportedSegments; };
                        for (int i = 0; i < kImportedSegments; ++i) {
                            meeting.segments.append(QJsonObject{
                                {"segmentId", QStringLiteral("%1-seg-%2").arg(meeting.meetingId).arg(i + 1)},
                                {"text", QStringLiteral("%1 第 %2 段发言。").arg(name).arg(i + 1)},
                                {"speakerId", QStringLiteral("spk-%1").arg(i % 2 + 1)},
                                {"speakerName", QStringLiteral("发言人 %1").arg(i % 2 + 1)},
                                {"startTime", turnStart(i)},
                                {"endTime", turnStart(i + 1)}});
                        }
                        // The file is uploaded before it is registered: the server starts at transcribing.
                        auto &processing = server.areaState<MeetingProcessingState>();
                        const QString meetingId = meeting.meetingId;
                        processing.follow(state.add(std::move(meeting)), now, processing.importStageMs, 1);
                        if (!taskId.isEmpty())
                            state.importedTasks.insert(taskKey, meetingId);
                        writeOk(r);
                    }));

    // Speakers: "/quarnasst-meeting/v2/meeting/<id>/speakers" (GET), ".../speaker" (PUT), ".../speaker/name" (POST).
    const QString v2 = kMeeting + QStringLiteral("v2/meeting/");
    server.addPrefixRoute(M::Get, v2, signedIn(server, [v2](const QString &user, const GatewayRequest &request,
                                                            QHttpServerResponder &r, MeetingState &state) {
        const auto [id, rest] = idAndRest(request, v2);
        if (rest != QLatin1String("speakers")) {
            writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no such route"),
                         QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        if (MeetingState::Meeting *meeting = meetingOrRefuse(state, user, id, r)) {
            QJsonArray speakers{QJsonObject{{"speakerId", user}, {"speakerName", QStringLiteral("我")}, {"kind", "CURRENT_USER"}}};
            for (const QJsonObject &speaker : std::as_const(meeting->speakers))
                speakers.append(speaker);
            writeOk(r, QJsonObject{{"speakers", speakers}});
        }
    }));
    server.addPrefixRoute(M::Post, v2, signedIn(server, [v2](const QString &user, const GatewayRequest &request,
                                                             QHttpServerResponder &r, MeetingState &state) {
        const auto [id, rest] = idAndRest(request, v2);
        if (rest != QLatin1String("speaker/name")) {
            writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no such route"),
                         QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        MeetingState::Meeting *meeting = meetingOrRefuse(state, user, id, r);
        if (!meeting)
            return;
        const QString name = request.bodyObject().value(QStringLiteral("speakerName")).toString().trimmed();
        if (name.isEmpty()) {
            writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("名称不能为空"));
            return;
        }
        const QJsonObject speaker{{"speakerId", state.nextId(QStringLiteral("spk"))},
                                  {"speakerName", name},
                                  {"kind", "CUSTOM_IN_RECORDING"}};
        meeting->speakers.append(speaker);
        writeOk(r, speaker);
    }));
    server.addPrefixRoute(M::Put, v2, signedIn(server, [v2](const QString &user, const GatewayRequest &request,
                                                            QHttpServerResponder &r, MeetingState &state) {
        const auto [id, rest] = idAndRest(request, v2);
        if (rest != QLatin1String("speaker")) {
            writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no such route"),
                         QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        MeetingState::Meeting *meeting = meetingOrRefuse(state, user, id, r);
        if (!meeting)
            return;
        const QJsonObject body = request.bodyObject();
        const QString segmentId = bodyText(body.value(QStringLiteral("segmentId")));
        const bool all = body.value(QStringLiteral("type")).toInt() == 1;
        QString oldSpeaker;
        for (const QJsonObject &segment : std::as_const(meeting->segments)) {
            if (bodyText(segment.value(QStringLiteral("segmentId"))) == segmentId)
                oldSpeaker = bodyText(segment.value(QStringLiteral("speakerId")));
        }
        bool changed = false;
        for (QJsonObject &segment : meeting->segments) {
            const bool hit = all ? bodyText(segment.value(QStringLiteral("speakerId"))) == oldSpeaker
                                 : bodyText(segment.value(QStringLiteral("segmentId"))) == segmentId;
            if (hit && !oldSpeaker.isNull()) {
                segment.insert(QStringLiteral("speakerId"), body.value(QStringLiteral("speakerId")));
                segment.insert(QStringLiteral("speakerName"), body.value(QStringLiteral("speakerName")));
                changed = true;
            }
        }
        if (changed)
            writeOk(r);
        else
            writeFailure(r, QStringLiteral("SEGMENT_NOT_FOUND"), QStringLiteral("句子不存在"));
    }));

    server.addRoute(M::Get, QStringLiteral("/quarnasst-management/api/v0/storage/extend-sign"),
                    signedIn(server, [&server](const QString &, const GatewayRequest &request, QHttpServerResponder &r,
                                               MeetingState &) {
                        const QString path = request.queryValue(QStringLiteral("path")).trimmed();
                        QString key = ObjectStoreState::keyOfReference(path);
                        if (key.isEmpty()) {
                            qsizetype start = 0;
                            while (start < path.size() && path.at(start) == QLatin1Char('/'))
                                ++start;
                            key = path.mid(start);
                        }
                        if (key.isEmpty()) {
                            writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("path required"));
                            return;
                        }
                        // The stand-in's object store is path-style on the gateway's own address.
                        const QUrl signedUrl = ObjectStoreState::signedGetUrl(server.objectStoreBaseUrl(), key,
                                                                              QDateTime::currentSecsSinceEpoch() + ObjectStoreState::kSignedUrlLifetimeSec);
                        writeOk(r, QJsonObject{{"getUrl", signedUrl.toString(QUrl::FullyEncoded)}});
                    }));
}

void addControlRoutes(GatewayServer &server)
{
    using M = GatewayServer::Method;
    // {"userId", "meetings": [{meetingId, title, summaryStatus, status, recordingDeviceType, segments, todos, ossUrl,
    //  transcriptLanguage, translateLanguage, startTime, endTime, createdAt, detailedSummary}]}: the user's meetings,
    //  the first the latest stored (the list orders them by the field it is asked for). detailedSummary is the
    //  detail's minutes object as the detail answers it ({"detailedSummary": {...}}), its tasks given as todos.
    server.addRoute(M::Post, QStringLiteral("/__control/meeting/store"), [&server](const GatewayRequest &request,
                                                                                 QHttpServerResponder &&r) {
        const QJsonObject body = request.bodyObject();
        MeetingState &state = server.areaState<MeetingState>();
        const QString user = bodyText(body.value(QStringLiteral("userId")));
        const QJsonArray meetings = body.value(QStringLiteral("meetings")).toArray();
        for (qsizetype i = meetings.size() - 1; i >= 0; --i) {
            const QJsonObject m = meetings.at(i).toObject();
            MeetingState::Meeting meeting;
            meeting.userId = user;
            meeting.meetingId = bodyText(m.value(QStringLiteral("meetingId")));
            meeting.title = m.value(QStringLiteral("title")).toString();
            meeting.createdAt = m.value(QStringLiteral("createdAt")).toString();
            meeting.startTime = m.value(QStringLiteral("startTime")).toInteger();
            meeting.endTime = m.value(QStringLiteral("endTime")).toInteger();
            meeting.summaryStatus = m.value(QStringLiteral("summaryStatus")).toInt(1);
            meeting.status = m.value(QStringLiteral("status")).toString(meeting.status);
            meeting.recordingDeviceType = m.value(QStringLiteral("recordingDeviceType")).toString(meeting.recordingDeviceType);
            meeting.ossUrl = m.value(QStringLiteral("ossUrl")).toString();
            meeting.transcriptLanguage = m.value(QStringLiteral("transcriptLanguage")).toString(meeting.transcriptLanguage);
            meeting.translateLanguage = m.value(QStringLiteral("translateLanguage")).toString();
            for (const QJsonValue &s : m.value(QStringLiteral("segments")).toArray())
                meeting.segments.append(s.toObject());
            for (const QJsonValue &t : m.value(QStringLiteral("todos")).toArray())
                meeting.todos.append(t.toObject());
            for (const QJsonValue &n : m.value(QStringLiteral("templateNotes")).toArray())
                meeting.templateNotes.append(n.toObject());
            meeting.detailedSummary = m.value(QStringLiteral("detailedSummary")).toObject();
            meeting.detailedSummary.remove(QStringLiteral("todo"));
            state.remove(user, meeting.meetingId);
            state.add(std::move(meeting));
        }
        writeOk(r);
    });
    // {"path", "body"}: the next answer of that path is the body (an object, or raw text as given).
    server.addRoute(M::Post, QStringLiteral("/__control/meeting/answer"), [&server](const GatewayRequest &request,
                                                                                  QHttpServerResponder &&r) {
        const QJsonObject body = request.bodyObject();
        const QJsonValue answer = body.value(QStringLiteral("body"));
        server.areaState<MeetingState>().scriptedAnswers[body.value(QStringLiteral("path")).toString()].append(
            answer.isString() ? answer.toString().toUtf8() : QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact));
        writeOk(r);
    });
    // {"userId", "meetingId"}: the stored detail of one meeting, or null.
    server.addRoute(M::Post, QStringLiteral("/__control/meeting/state"), [&server](const GatewayRequest &request,
                                                                                 QHttpServerResponder &&r) {
        const QJsonObject body = request.bodyObject();
        const MeetingState::Meeting *meeting = server.areaState<MeetingState>().find(
            bodyText(body.value(QStringLiteral("userId"))), bodyText(body.value(QStringLiteral("meetingId"))));
        if (!meeting) {
            writeOk(r);
            return;
        }
        QJsonObject detail = MeetingState::detail(*meeting);
        detail.insert(QStringLiteral("identityDescription"), meeting->identityDescription);
        QJsonObject feedback;
        for (auto it = meeting->feedback.cbegin(); it != meeting->feedback.cend(); ++it)
            feedback.insert(it.key(), it.value());
        detail.insert(QStringLiteral("feedbackGiven"), feedback);
        detail.insert(QStringLiteral("live"), meeting->live);
        writeOk(r, detail);
    });
}

} // namespace

// The meeting REST interface of the stand-in and its test controls.
void register_meeting_rest_routes(GatewayServer &server)
{
    addMeetingRoutes(server);
    addControlRoutes(server);
}

} // namespace vexo::gateway
