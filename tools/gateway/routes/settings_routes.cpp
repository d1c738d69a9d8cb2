/*
 * Serves a signed-in user's profile, switches, memories, voiceprint and feedback from one shared
 * SettingsState. The signed-in routes are registered through addSettingsRoute, which checks the
 * session, lets a scripted answer take over, finds or creates the SettingsUser and then runs the
 * route's handler. Handlers change that user in place and answer through writeOk or writeFailure.
 * Control routes without a session queue scripted answers, add memories and set how import jobs
 * run. Imports follow a fixed order: process creates a job, status counts it down, confirm turns
 * chosen items into memories.
 */
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/memory_import_state.h"
#include "tools/gateway/multipart_form_reader.h"
#include "tools/gateway/voiceprint_take.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace vexo::gateway {

namespace {

const QString kUserBase = QStringLiteral("/quarnasst-management/api/user");
const QString kVoiceBase = QStringLiteral("/quarnasst-management/api/v1/voice");
const QString kSupportBase = QStringLiteral("/quarnasst-management/api/v0/support");

// The same list fills a new user's switches and decides which keys a patch may name, so a key
// added here becomes both present by default and settable.
const QStringList &notificationKeys()
{
    static const QStringList keys{"pushNotification", "conversationReply", "recordingTranscription", "calendarEvent",
                                  "usageNotification", "productUpdate", "agentWorkMessage"};
    return keys;
}

// Works like the notification list, for the memory switches. "useMemory" is also read by the
// customize route and has to keep its name.
const QStringList &memorySettingKeys()
{
    static const QStringList keys{"useMemory", "chatMemory", "knowledgeMemory", "meetingMemory", "scheduleMemory",
                                  "musicMemory"};
    return keys;
}

QJsonObject allSwitches(const QStringList &keys, bool on)
{
    QJsonObject switches;
    for (const QString &key : keys)
        switches.insert(key, on);
    return switches;
}

// Everything the settings routes remember about one user. An entry comes into being with these
// defaults when its id is first looked up, so no separate sign-up step is needed.
struct SettingsUser
{
    QJsonObject profile{{"nickname", "Vexo 用户"}, {"gender", ""}, {"birthday", ""}, {"avatar", ""}};
    QJsonObject notifications = allSwitches(notificationKeys(), true);
    QJsonObject memorySettings = allSwitches(memorySettingKeys(), true);
    // In the order the list route returns them: confirmed imports go to the front, demo and test
    // memories to the end.
    QList<QJsonObject> memories;
    // Keyed by the job's sessionId. A job stays here after it was confirmed, so its status can
    // still be asked for.
    QHash<QString, MemoryImportJob> importJobs;
    // Remembers that the demo rows were added, so that a user who deletes all memories doesn't get
    // them back on the next call.
    bool demoSeeded = false;
    QList<QJsonObject> feedbacks;
    bool voiceprintRegistered = false;
    QString voiceprintNickname;
};

// An answer a test set for the next calls of one route, sent as it stands.
struct ScriptedAnswer
{
    // Sent as the HTTP status; the control route accepts 100 to 599.
    int status = 200;
    QJsonDocument body;
    // How many more calls this answer serves. It is at least 1 while the answer is queued.
    int count = 1;
};

// The state behind the settings routes, shared by all users. Scripted answers and the import
// script are not tied to a user: they apply to whoever makes the next matching call.
struct SettingsState
{
    QHash<QString, SettingsUser> users;
    QHash<QString, QList<ScriptedAnswer>> scripted; // "METHOD path" → answers in order
    MemoryImportScript importScript;
    // One counter for memories, import sessions and feedback, so numbers are not reused between
    // them: after mem-1 the next import is imp-sess-2.
    int nextId = 1;

    // Hands out the front answer of a route's queue and uses up one of its calls. With answers A
    // (count 2) and B (count 1) queued, four calls give A, A, B and nothing, after which the route
    // answers for itself again.
    std::optional<ScriptedAnswer> takeScripted(const QString &key)
    {
        auto found = scripted.find(key);
        // The list stays in the hash after its last answer was removed, so an empty list has to be
        // treated like a missing key.
        if (found == scripted.end() || found->isEmpty())
            return std::nullopt;
        // Copied before the count is touched, because removeFirst may destroy the entry the answer
        // came from.
        ScriptedAnswer answer = found->front();
        if (--found->front().count <= 0)
            found->removeFirst();
        return answer;
    }
};

// Spells the method as the control route does when it files a scripted answer; both sides build
// the key from it. The control route takes only GET and POST, so a route under "OTHER" cannot be
// scripted.
QString methodName(GatewayServer::Method method)
{
    switch (method) {
    case GatewayServer::Method::Get: return QStringLiteral("GET");
    case GatewayServer::Method::Post: return QStringLiteral("POST");
    default: return QStringLiteral("OTHER");
    }
}

// A memory as the stand-in keeps it: its source is a kind ("chat", "voice", …) or a label a test
// gave; the labels are written when it is answered, in the request's language.
QJsonObject makeMemory(SettingsState &state, const QString &content, QString dimension, const QString &source,
                       const QDateTime &recorded)
{
    // A caller that knows no dimension passes an empty one, and it is then worked out from the
    // content.
    if (dimension.isEmpty())
        dimension = memoryDimensionOf(content);
    // Cut to the minute and in the time zone of the value passed in. The same text goes into the
    // row and into its generationBasis, so the two agree.
    const QString time = recorded.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The source is stored raw under "sourceLabel"; it becomes readable text only in memoryAnswer.
    // Rows should therefore pass through there before they are sent.
    return QJsonObject{{"itemId", "mem-" + QString::number(state.nextId++)},
                       {"content", content},
                       {"dimension", dimension},
                       {"recordTime", time},
                       {"generationBasis", QJsonObject{{"sourceLabel", source}, {"recordTime", time}}}};
}

// A memory row as the list and detail routes give it, its labels in the language the request
// asks for.
QJsonObject memoryAnswer(QJsonObject memory, const QString &language)
{
    // The row is a by-value copy, so the labels never reach the stored memory and two requests in
    // different languages each get their own.
    memory.insert("dimensionLabel", memoryDimensionLabel(memory.value("dimension").toString(), language));
    // toObject() returns a copy, so the changed basis has to be put back into the row afterwards.
    QJsonObject basis = memory.value("generationBasis").toObject();
    basis.insert("sourceLabel", memorySourceLabel(basis.value("sourceLabel").toString(), language));
    memory.insert("generationBasis", basis);
    return memory;
}

// Taken from each request's accept-language header, not stored with the user, so the same user can
// switch language between calls.
QString requestLanguage(const GatewayRequest &request) { return memoryTextLanguage(request.value("accept-language")); }

// Gives a user a fixed set of sample memories with ages counted back from now. addSettingsRoute
// calls it once per user entry, when the server runs seeded.
void seedDemoMemories(SettingsState &state, SettingsUser &user)
{
    user.demoSeeded = true;
    // Read once, so that the rows are dated from the same moment and keep their exact distance in
    // days.
    const QDateTime now = QDateTime::currentDateTime();
    // Ordered from the oldest to the newest, and appended in that order.
    const struct
    {
        const char *content;
        const char *dimension;
        const char *source;
        int daysAgo;
    } demo[] = {
        {"在一家做会议软件的公司担任产品经理，负责桌面端", "background", "chat", 21},
        {"同事王磊负责语音识别，李娜负责设计", "social", "meeting", 14},
        {"希望下个季度把会议纪要的生成时间缩短一半", "goal", "chat", 9},
        {"习惯每天早上先看日程再处理邮件", "habit", "schedule", 6},
        {"不喜欢下午四点以后安排会议", "dislike", "chat", 3},
        {"常用术语：RTC 指实时音视频，ASR 指语音识别", "background", "knowledge", 1},
    };
    for (const auto &d : demo) {
        // The content holds Chinese text and needs UTF-8 decoding; the dimension and source are
        // plain ASCII keys. A daysAgo of 21 becomes addDays(-21).
        user.memories.append(makeMemory(state, QString::fromUtf8(d.content), QLatin1String(d.dimension),
                                        QLatin1String(d.source), now.addDays(-d.daysAgo)));
    }
}

using SettingsHandler = std::function<void(SettingsUser &, const QString &userId, const GatewayRequest &,
                                           QHttpServerResponder &)>;

// A signed-in settings route: the token is checked, the user comes from it, a test's scripted answer
// replaces the route's own.
void addSettingsRoute(GatewayServer &server, GatewayServer::Method method, const QString &path, SettingsHandler handler)
{
    // Built from the registered path, so a script has to name the path without a query string.
    const QString key = methodName(method) + QLatin1Char(' ') + path;
    // The handler is moved into the route's closure and lives as long as the route. The key is
    // copied in, since the local one ends with this call.
    server.addRoute(method, path,
                    [&server, key, handler = std::move(handler)](const GatewayRequest &request,
                                                                 QHttpServerResponder &&responder) {
                        // Checked before the scripted answers, so a call without a session is
                        // refused and doesn't use up a script.
                        const std::optional<QString> userId = requireSession(server, request, responder);
                        if (!userId)
                            return;
                        SettingsState &state = server.areaState<SettingsState>();
                        // A scripted call ends here: the user isn't created, the demo rows aren't
                        // added and the handler doesn't run, so it leaves the user's data as it
                        // was.
                        if (const std::optional<ScriptedAnswer> scripted = state.takeScripted(key)) {
                            // The document goes out directly, without writeOk, so a test that
                            // wants the usual envelope has to include it in the body.
                            responder.write(scripted->body, static_cast<QHttpServerResponder::StatusCode>(scripted->status));
                            return;
                        }
                        // Creates the user with defaults on first sight. The reference points into
                        // the hash, so a handler that adds or removes users must not touch its
                        // user afterwards.
                        SettingsUser &user = state.users[*userId];
                        // Happens before the handler, so even a first call to the list or has-data
                        // route already sees the demo memories.
                        if (server.isSeeded() && !user.demoSeeded)
                            seedDemoMemories(state, user);
                        handler(user, *userId, request, responder);
                    });
}

// A "userId" the client names must be the session's own.
bool refuseOtherUser(const QString &named, const QString &userId, QHttpServerResponder &responder)
{
    // An unnamed user is accepted, since the session already says who is calling. True means that
    // the refusal has been written, and the caller must return without answering again.
    if (named.isEmpty() || named == userId)
        return false;
    writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("userId does not match the session"));
    return true;
}

// Applies a patch of boolean switches; false (and nothing changed) when it names an unknown key or a
// value that is not a boolean.
bool applySwitches(QJsonObject &switches, const QStringList &keys, const QJsonObject &patch)
{
    // An empty patch counts as a mistake, not as a change of nothing; a body without members
    // therefore ends in PARAM_INVALID.
    if (patch.isEmpty())
        return false;
    // The first pass only checks, the second writes. With {"useMemory": false, "other": true} a
    // single pass could have turned useMemory off before it met the unknown key.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (!keys.contains(it.key()) || !it.value().isBool())
            return false;
    }
    for (auto it = patch.begin(); it != patch.end(); ++it)
        switches.insert(it.key(), it.value());
    return true;
}

// Registers the routes for the profile, the home summary and the switches. Several of them read
// the same stored fields, so a change made through one shows in the others.
void registerUserSettings(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    addSettingsRoute(server, Method::Get, kUserBase + "/info",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         writeOk(r, user.profile);
                     });
    addSettingsRoute(server, Method::Post, kUserBase + "/info",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         static const QStringList fields{"avatar", "birthday", "gender", "nickname"};
                         const QJsonObject body = request.bodyObject();
                         // Checks the whole body before anything is stored, so one bad field
                         // leaves the profile as it was. Values must be strings; a number or null
                         // is refused.
                         for (auto it = body.begin(); it != body.end(); ++it) {
                             if (!fields.contains(it.key()) || !it.value().isString()) {
                                 writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("unknown profile field"));
                                 return;
                             }
                         }
                         // An empty body passes the loop above without a complaint, so it needs
                         // its own check.
                         if (body.isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("nothing to change"));
                             return;
                         }
                         // A merge, not a replacement: fields the body doesn't name keep their
                         // value, and an empty string clears one.
                         for (auto it = body.begin(); it != body.end(); ++it)
                             user.profile.insert(it.key(), it.value());
                         writeOk(r);
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/me-home",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         // Read from the profile on each call, under other names, so a new
                         // nickname or avatar shows here at once.
                         writeOk(r, QJsonObject{{"name", user.profile.value("nickname")},
                                                {"avatarUrl", user.profile.value("avatar")}});
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/auto-save",
                     [](SettingsUser &, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         // Fixed values that no route here changes.
                         writeOk(r, QJsonObject{{"autoSaveKb", true}, {"autoSaveCloud", false}});
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/customize",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         // The same switch that the memory-settings route changes, so there is
                         // nothing to keep in step.
                         writeOk(r, QJsonObject{{"useMemory", user.memorySettings.value("useMemory")}});
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/account-subscription",
                     [&server](SettingsUser &, const QString &userId, const GatewayRequest &, QHttpServerResponder &r) {
                         // The lookup may find no account, in which case both fields are answered
                         // as empty strings.
                         const AccountState::User *account = server.areaState<AccountState>().user(userId);
                         writeOk(r, QJsonObject{{"email", account ? account->email : QString()},
                                                {"userMobile", account ? account->mobile : QString()}});
                     });

    // Registers a reading and a patching route for one group of switches. The pointer to member
    // picks the group within whichever user the call belongs to, so the two groups share this
    // code.
    const auto switchesRoutes = [&server](const QString &path, QJsonObject SettingsUser::*member, const QStringList &keys) {
        addSettingsRoute(server, Method::Get, path,
                         [member](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                             writeOk(r, user.*member);
                         });
        // The keys are copied into the closure, so the handler doesn't depend on the reference the
        // helper was given.
        addSettingsRoute(server, Method::Post, path,
                         [member, keys](SettingsUser &user, const QString &, const GatewayRequest &request,
                                        QHttpServerResponder &r) {
                             // applySwitches changes nothing when it returns false, so there is
                             // nothing to undo before refusing.
                             if (!applySwitches(user.*member, keys, request.bodyObject())) {
                                 writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("unknown switch"));
                                 return;
                             }
                             writeOk(r);
                         });
    };
    switchesRoutes(kUserBase + "/notification-settings", &SettingsUser::notifications, notificationKeys());
    switchesRoutes(kUserBase + "/memory-settings", &SettingsUser::memorySettings, memorySettingKeys());
}

void registerAccountRoutes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    addSettingsRoute(server, Method::Get, QStringLiteral("/quarnasst-account/auth/account/delete/check"),
                     [](SettingsUser &, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         // Deletion is always allowed here, whatever state the user is in.
                         writeOk(r, QJsonObject{{"allowDelete", true}});
                     });
    addSettingsRoute(server, Method::Post, kUserBase + "/account/delete",
                     [&server](SettingsUser &, const QString &userId, const GatewayRequest &request,
                               QHttpServerResponder &r) {
                         // Any text that is not blank counts as confirmation; its wording isn't
                         // compared with anything.
                         if (request.bodyObject().value("confirmation").toString().trimmed().isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("confirmation required"));
                             return;
                         }
                         // The account is gone: its tokens stop working.
                         server.areaState<AccountState>().revokeTokens(userId, request.value("x-platform-type").toInt());
                         // This destroys the SettingsUser that the wrapper passed in, which is why
                         // the handler leaves that parameter unnamed and answers without it. If
                         // the same id signs in again it starts from the defaults, with the demo
                         // rows due once more on a seeded server.
                         server.areaState<SettingsState>().users.remove(userId);
                         writeOk(r, QJsonObject{{"status", "SUCCESS"}});
                     });
    addSettingsRoute(server, Method::Post, kUserBase + "/export-data",
                     [](SettingsUser &, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QString email = request.bodyObject().value("email").toString().trimmed();
                         // Only an @ sign is looked for. The trimmed address is sent back, and
                         // nothing is stored.
                         if (!email.contains(QLatin1Char('@'))) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("email required"));
                             return;
                         }
                         writeOk(r, QJsonObject{{"email", email}});
                     });
}

// Finds a memory by id and returns a pointer into the user's list, so that a caller can edit it in
// place, or null when the id is unknown. The pointer holds only until the list changes, so use it
// before adding or removing rows.
QJsonObject *memoryById(SettingsUser &user, const QString &itemId)
{
    for (QJsonObject &memory : user.memories) {
        if (memory.value("itemId").toString() == itemId)
            return &memory;
    }
    return nullptr;
}

// The outcome once no polls are left. It was settled when the job was created; polling only delays
// it.
QString finalImportStatus(const MemoryImportJob &job)
{
    return job.fails ? QStringLiteral("FAILED") : QStringLiteral("SUCCESS");
}

// Registers the three steps of an import, working on one MemoryImportJob per sessionId. The job is
// looked up in the calling user's own jobs, so another user's sessionId is simply not found.
void registerMemoryImportRoutes(GatewayServer &server, const QString &base)
{
    using Method = GatewayServer::Method;
    addSettingsRoute(server, Method::Post, base + "/process",
                     [&server](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QJsonObject body = request.bodyObject();
                         const QString source = body.value("source").toString();
                         static const QStringList types{"application/pdf", "text/markdown", "text/plain"};
                         // Every kind of source needs its own material: pasted text that isn't
                         // blank, or a URL that begins with http. A source outside these three
                         // matches no branch and is refused. For files the content type must match
                         // exactly, so "text/plain; charset=utf-8" fails.
                         const bool valid =
                             (source == QLatin1String("paste") && !body.value("text").toString().trimmed().isEmpty())
                             || (source == QLatin1String("voice") && body.value("audioUrl").toString().startsWith("http"))
                             || (source == QLatin1String("file") && body.value("fileUrl").toString().startsWith("http")
                                 && types.contains(body.value("contentType").toString()));
                         if (!valid || body.value("language").toString().isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("material required"));
                             return;
                         }
                         SettingsState &state = server.areaState<SettingsState>();
                         MemoryImportJob job;
                         job.sessionId = "imp-sess-" + QString::number(state.nextId++);
                         job.source = source;
                         // The user's present memories are handed over too, and the result is
                         // fixed in the job; memories added before the confirmation don't alter
                         // its items.
                         job.items = recogniseMemoryItems(source, body.value("text").toString(), user.memories, state.nextId);
                         // The script is copied into the job, so changing it through the control
                         // route affects only later imports.
                         job.pollsLeft = state.importScript.polls;
                         job.fails = state.importScript.fails;
                         // With no polls set, the first answer already carries the final status
                         // and the client need not ask again.
                         const QString status = job.pollsLeft > 0 ? QStringLiteral("PROCESSING") : finalImportStatus(job);
                         user.importJobs.insert(job.sessionId, job);
                         writeOk(r, memoryImportJobMap(job, status, requestLanguage(request)));
                     });
    addSettingsRoute(server, Method::Get, base + "/status",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         auto job = user.importJobs.find(request.queryValue(QStringLiteral("sessionId")));
                         if (job == user.importJobs.end()) {
                             writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no such import"));
                             return;
                         }
                         // With polls set to 2, the process call and the next two status calls
                         // answer PROCESSING while the count goes 2, 1, 0; the third status call
                         // gives the final status.
                         if (job->pollsLeft > 0) {
                             --job->pollsLeft;
                             writeOk(r, memoryImportJobMap(*job, QStringLiteral("PROCESSING"), requestLanguage(request)));
                             return;
                         }
                         writeOk(r, memoryImportJobMap(*job, finalImportStatus(*job), requestLanguage(request)));
                     });
    addSettingsRoute(server, Method::Post, base + "/confirm",
                     [&server](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QJsonObject body = request.bodyObject();
                         auto job = user.importJobs.find(body.value("sessionId").toString());
                         // Confirming needs a finished, successful job that was not confirmed
                         // before. With polls at 2 that means after two status calls. The four
                         // cases share one answer, and a second confirm can't add the memories
                         // twice.
                         if (job == user.importJobs.end() || job->pollsLeft > 0 || job->fails || job->confirmed) {
                             writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no finished import"));
                             return;
                         }
                         QStringList chosen;
                         for (const QJsonValue &id : body.value("selectedIds").toArray())
                             chosen.append(id.toString());
                         SettingsState &state = server.areaState<SettingsState>();
                         // The process route lets only three sources through, so what is neither
                         // voice nor file was pasted.
                         const QString source = job->source == QLatin1String("voice") || job->source == QLatin1String("file")
                                                    ? job->source
                                                    : QStringLiteral("paste");
                         int imported = 0;
                         for (const QJsonObject &item : std::as_const(job->items)) {
                             // Duplicates are left out even when the client selected them, so
                             // importedCount can be lower than the number of ids sent. Ids that
                             // match no item are ignored.
                             if (!chosen.contains(item.value("id").toString())
                                 || item.value("filter").toString() == QLatin1String("duplicate"))
                                 continue;
                             // Each item goes to the very front, so items A and B end up as B, A,
                             // followed by the older memories. The item's memoryFieldName becomes
                             // the dimension, and an empty one is worked out from the text.
                             user.memories.prepend(makeMemory(state, item.value("description").toString(),
                                                              item.value("memoryFieldName").toString(), source,
                                                              QDateTime::currentDateTime()));
                             ++imported;
                         }
                         // Set even when nothing was imported, so a confirm with an empty
                         // selection also uses up the job.
                         job->confirmed = true;
                         writeOk(r, QJsonObject{{"sessionId", job->sessionId}, {"importedCount", imported}});
                     });
}

// Registers the routes that read and change the user's memories. Those that return rows send them
// through memoryAnswer; the stored list keeps the raw keys.
void registerMemoryRoutes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    const QString base = kUserBase + "/memory";

    addSettingsRoute(server, Method::Get, base + "/list",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QString dimension = request.queryValue(QStringLiteral("dimension"));
                         QJsonArray rows;
                         for (const QJsonObject &memory : std::as_const(user.memories)) {
                             // The filter is compared with the stored key, such as "habit", and
                             // not with the translated label the client shows.
                             if (dimension.isEmpty() || memory.value("dimension").toString() == dimension)
                                 rows.append(memoryAnswer(memory, requestLanguage(request)));
                         }
                         // There is no paging: the rows all come in one answer with fixed page
                         // values, and total counts them after the filter.
                         writeOk(r, QJsonObject{{"pageId", 1}, {"pageSize", 50}, {"total", rows.size()},
                                                {"pageContent", rows}});
                     });
    addSettingsRoute(server, Method::Get, base + "/has-data",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         writeOk(r, QJsonObject{{"has_data", !user.memories.isEmpty()}});
                     });
    addSettingsRoute(server, Method::Get, base + "/detail",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         // The search covers only this user's list, so the id of someone else's
                         // memory is answered as not found.
                         const QJsonObject *memory = memoryById(user, request.queryValue(QStringLiteral("itemId")));
                         if (!memory) {
                             writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no such memory"));
                             return;
                         }
                         writeOk(r, memoryAnswer(*memory, requestLanguage(request)));
                     });
    addSettingsRoute(server, Method::Post, base + "/update",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QJsonObject body = request.bodyObject();
                         QJsonObject *memory = memoryById(user, body.value("itemId").toString());
                         // An unknown id and blank content share one refusal. The check comes
                         // before the pointer is used, as memoryById may return null.
                         if (!memory || body.value("content").toString().trimmed().isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("no such memory"));
                             return;
                         }
                         // Trimming is only for the check; the content is stored as sent. The
                         // dimension and recordTime stay as they were, even if the new text would
                         // suit another dimension.
                         memory->insert("content", body.value("content"));
                         writeOk(r, memoryAnswer(*memory, requestLanguage(request)));
                     });
    addSettingsRoute(server, Method::Post, base + "/delete",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         // The size is taken first because comparing it afterwards is how the
                         // handler learns whether a row went. An unknown id still succeeds, with
                         // deleted false.
                         const qsizetype before = user.memories.size();
                         const QString itemId = request.bodyObject().value("itemId").toString();
                         user.memories.removeIf([&](const QJsonObject &m) { return m.value("itemId").toString() == itemId; });
                         writeOk(r, QJsonObject{{"deleted", user.memories.size() < before}});
                     });
    addSettingsRoute(server, Method::Post, base + "/delete-all",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         // demoSeeded stays set, so the list remains empty on a seeded server too.
                         user.memories.clear();
                         writeOk(r);
                     });
    addSettingsRoute(server, Method::Post, base + "/export-email",
                     [](SettingsUser &, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         if (!request.bodyObject().value("email").toString().contains(QLatin1Char('@'))) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("email required"));
                             return;
                         }
                         // The handler only accepts the request; no memory is read.
                         writeOk(r);
                     });
    registerMemoryImportRoutes(server, base + "/import");
}

// Registers the voiceprint, feedback and support routes. A voiceprint is made in two steps:
// prepare judges the recording and stores nothing, then commit stores the nickname and marks the
// user as registered.
void registerVoiceAndSupportRoutes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    addSettingsRoute(server, Method::Get, kVoiceBase + "/profile",
                     [](SettingsUser &user, const QString &userId, const GatewayRequest &request, QHttpServerResponder &r) {
                         // refuseOtherUser has already answered when it returns true, so returning
                         // is all that is left to do.
                         if (refuseOtherUser(request.queryValue(QStringLiteral("userId")), userId, r))
                             return;
                         // The voiceId is put together from the user id and not stored: user "u1"
                         // gets "voice-u1" once registered and an empty string before that.
                         writeOk(r, QJsonObject{{"voiceprintRegistered", user.voiceprintRegistered},
                                                {"voiceprintNickname", user.voiceprintNickname},
                                                {"voiceId", user.voiceprintRegistered ? "voice-" + userId : QString()}});
                     });
    // Builds the two routes that set a nickname. With registers true the call creates the
    // voiceprint; with false it only renames one that exists.
    const auto nicknameRoute = [&server](const QString &path, bool registers) {
        addSettingsRoute(server, Method::Post, path,
                         [registers](SettingsUser &user, const QString &userId, const GatewayRequest &request,
                                     QHttpServerResponder &r) {
                             const QJsonObject body = request.bodyObject();
                             if (refuseOtherUser(body.value("userId").toString(), userId, r))
                                 return;
                             const QString nickname = body.value("nickName").toString().trimmed();
                             // A blank nickname is refused on both routes. Renaming before a
                             // commit fails with the same code, so a rename can't register a user
                             // by the back door.
                             if (nickname.isEmpty() || (!registers && !user.voiceprintRegistered)) {
                                 writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("no voiceprint"));
                                 return;
                             }
                             // On the rename route this is already true, so the shared line
                             // changes something only for the commit.
                             user.voiceprintRegistered = true;
                             user.voiceprintNickname = nickname;
                             writeOk(r);
                         });
    };
    addSettingsRoute(server, Method::Post, kVoiceBase + "/register/prepare",
                     [](SettingsUser &, const QString &userId, const GatewayRequest &request, QHttpServerResponder &r) {
                         // The Content-Type header is passed along because it carries the boundary
                         // that separates the parts of a multipart body.
                         const std::optional<QList<ReceivedFormPart>> form =
                             readMultipartForm(request.value("Content-Type"), request.body());
                         if (!form) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("multipart form required"));
                             return;
                         }
                         // An absent part reads as an empty string. For userId that means no claim
                         // and passes, while for type and provider it fails the comparison below.
                         const auto text = [&form](const char *name) {
                             const std::optional<ReceivedFormPart> part = formPart(*form, QLatin1String(name));
                             return part ? QString::fromUtf8(part->data) : QString();
                         };
                         if (refuseOtherUser(text("userId"), userId, r))
                             return;
                         const std::optional<ReceivedFormPart> file = formPart(*form, QStringLiteral("file"));
                         // The part has to carry a file name as well as data; a plain form field
                         // called file isn't enough. The type is compared as text, because form
                         // fields arrive that way.
                         if (!file || file->fileName.isEmpty() || text("type") != QLatin1String("1")
                             || text("provider") != QLatin1String("qwen")) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("file, type and provider required"));
                             return;
                         }
                         // The verdict is "OK" or the failure code itself, which goes to the
                         // client unchanged, so new verdicts need no change here.
                         const QString verdict = voiceprintTakeVerdict(file->data);
                         if (verdict == QLatin1String("OK"))
                             writeOk(r);
                         else
                             writeFailure(r, verdict, QStringLiteral("the take did not pass the quality check"));
                     });
    nicknameRoute(kVoiceBase + "/register/commit", true);
    nicknameRoute(kVoiceBase + "/profile/voiceprint-nickname", false);

    addSettingsRoute(server, Method::Get, kSupportBase + "/feedbacks",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         QJsonArray items;
                         // New feedback is appended, so walking backwards gives the newest first
                         // without sorting.
                         for (auto it = user.feedbacks.crbegin(); it != user.feedbacks.crend(); ++it)
                             items.append(*it);
                         writeOk(r, QJsonObject{{"pageId", 1}, {"pageSize", 20}, {"total", items.size()}, {"items", items}});
                     });
    addSettingsRoute(server, Method::Post, kSupportBase + "/feedbacks",
                     [&server](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QJsonObject body = request.bodyObject();
                         // The trimmed text is both checked and stored, so surrounding blanks
                         // don't come back in the list.
                         const QString content = body.value("content").toString().trimmed();
                         if (content.isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("content required"));
                             return;
                         }
                         // Taken after the check, so refused feedback doesn't use up a number. The
                         // id is sent as a string.
                         const int id = server.areaState<SettingsState>().nextId++;
                         user.feedbacks.append(QJsonObject{
                             {"id", QString::number(id)},
                             {"content", content},
                             {"source", body.value("source")},
                             {"createTime", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
                         writeOk(r);
                     });
    addSettingsRoute(server, Method::Get, kSupportBase + "/config",
                     [](SettingsUser &, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         writeOk(r, QJsonObject{{"supportEmail", "support@vexo.example"}});
                     });
    addSettingsRoute(server, Method::Get, QStringLiteral("/quarnasst-management/api/v0/third-party/connections"),
                     [](SettingsUser &, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         // The comparison is exact, so "notion" in lower case or a missing
                         // platform is refused.
                         if (request.queryValue(QStringLiteral("platform")) != QLatin1String("NOTION")) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("platform required"));
                             return;
                         }
                         // An accepted request gets an empty list: no connections are kept here.
                         writeOk(r, QJsonArray{});
                     });
}

} // namespace

// The user's own settings: profile, switches, account deletion and export, memories, voiceprint,
// feedback and support. Tests script exact answers with "/__control/settings/answer"
// {"method", "path", "status", "body", "count"}, seed memories with "/__control/settings/memory" and
// set how the next import jobs run with "/__control/settings/memory-import" {"polls", "fails"}.
void register_settings_routes(GatewayServer &server)
{
    registerUserSettings(server);
    registerAccountRoutes(server);
    registerMemoryRoutes(server);
    registerVoiceAndSupportRoutes(server);

    server.addRoute(GatewayServer::Method::Post, QStringLiteral("/__control/settings/answer"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        ScriptedAnswer answer;
                        // A missing status means 200 and a missing count means one call, so the
                        // shortest script needs only a method and a path.
                        answer.status = body.value("status").toInt(200);
                        answer.count = body.value("count").toInt(1);
                        const QJsonValue scripted = body.value("body");
                        // A body that is neither an array nor an object, or is missing, becomes an
                        // empty object.
                        answer.body = scripted.isArray() ? QJsonDocument(scripted.toArray())
                                                         : QJsonDocument(scripted.toObject());
                        // Upper-cased because the key is compared exactly with the one made from
                        // methodName: "get" would otherwise never match.
                        const QString method = body.value("method").toString().trimmed().toUpper();
                        const QString path = body.value("path").toString().trimmed();
                        // Everything is checked before the answer is queued. A count of 0 is
                        // refused, since takeScripted would still serve such an answer once.
                        // Whether the path belongs to a route isn't checked; an answer for an
                        // unknown path just stays in the queue.
                        if (!path.startsWith(QLatin1Char('/')) || answer.count < 1 || answer.status < 100
                            || answer.status > 599 || (method != QLatin1String("GET") && method != QLatin1String("POST"))) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("bad script"));
                            return;
                        }
                        // Appending lets a test line up a sequence for one route, served in the
                        // order it was set. The list is created with the first answer.
                        server.areaState<SettingsState>().scripted[method + QLatin1Char(' ') + path].append(answer);
                        writeOk(responder);
                    });
    server.addRoute(GatewayServer::Method::Post, QStringLiteral("/__control/settings/memory"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        SettingsState &state = server.areaState<SettingsState>();
                        // The user is named in the body, since no session is needed, and is
                        // created if not seen before. Tests can therefore prepare memories before
                        // the user signs in.
                        SettingsUser &user = state.users[body.value("userId").toString()];
                        QJsonObject memory = makeMemory(state, body.value("content").toString(),
                                                        body.value("dimension").toString(),
                                                        body.value("sourceLabel").toString(QStringLiteral("chat")),
                                                        QDateTime::currentDateTime());
                        // demoSeeded isn't touched here, so on a seeded server the demo rows still
                        // follow at the user's first unscripted call and land after this one.
                        user.memories.append(memory);
                        // The answer carries the new itemId and the labels, so a test can go on to
                        // the detail, update or delete route without listing first.
                        writeOk(responder, memoryAnswer(memory, requestLanguage(request)));
                    });
    server.addRoute(GatewayServer::Method::Post, QStringLiteral("/__control/settings/memory-import"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        MemoryImportScript &script = server.areaState<SettingsState>().importScript;
                        // A missing polls value keeps the present one, and a negative one becomes
                        // 0: after {"polls": 3}, a body of {"fails": true} still leaves 3, while
                        // {"polls": -1} gives 0.
                        script.polls = std::max(0, body.value("polls").toInt(script.polls));
                        // Unlike polls, fails falls back to false when it is missing, so a failure
                        // has to be asked for each time the script is set.
                        script.fails = body.value("fails").toBool(false);
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
