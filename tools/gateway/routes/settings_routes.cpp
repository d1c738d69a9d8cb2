#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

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

const QStringList &notificationKeys()
{
    static const QStringList keys{"pushNotification", "conversationReply", "recordingTranscription", "calendarEvent",
                                  "usageNotification", "productUpdate", "agentWorkMessage"};
    return keys;
}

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

struct SettingsUser
{
    QJsonObject profile{{"nickname", "Vexo 用户"}, {"gender", ""}, {"birthday", ""}, {"avatar", ""}};
    QJsonObject notifications = allSwitches(notificationKeys(), true);
    QJsonObject memorySettings = allSwitches(memorySettingKeys(), true);
    QList<QJsonObject> memories;
    QList<QJsonObject> feedbacks;
    bool voiceprintRegistered = false;
    QString voiceprintNickname;
};

// An answer a test set for the next calls of one route, sent as it stands.
struct ScriptedAnswer
{
    int status = 200;
    QJsonDocument body;
    int count = 1;
};

struct SettingsState
{
    QHash<QString, SettingsUser> users;
    QHash<QString, QList<ScriptedAnswer>> scripted; // "METHOD path" → answers in order
    int nextId = 1;

    std::optional<ScriptedAnswer> takeScripted(const QString &key)
    {
        auto found = scripted.find(key);
        if (found == scripted.end() || found->isEmpty())
            return std::nullopt;
        ScriptedAnswer answer = found->front();
        if (--found->front().count <= 0)
            found->removeFirst();
        return answer;
    }
};

QString methodName(GatewayServer::Method method)
{
    switch (method) {
    case GatewayServer::Method::Get: return QStringLiteral("GET");
    case GatewayServer::Method::Post: return QStringLiteral("POST");
    default: return QStringLiteral("OTHER");
    }
}

using SettingsHandler = std::function<void(SettingsUser &, const QString &userId, const GatewayRequest &,
                                           QHttpServerResponder &)>;

// A signed-in settings route: the token is checked, the user comes from it, a test's scripted answer
// replaces the route's own.
void addSettingsRoute(GatewayServer &server, GatewayServer::Method method, const QString &path, SettingsHandler handler)
{
    const QString key = methodName(method) + QLatin1Char(' ') + path;
    server.addRoute(method, path,
                    [&server, key, handler = std::move(handler)](const GatewayRequest &request,
                                                                 QHttpServerResponder &&responder) {
                        const std::optional<QString> userId = requireSession(server, request, responder);
                        if (!userId)
                            return;
                        SettingsState &state = server.areaState<SettingsState>();
                        if (const std::optional<ScriptedAnswer> scripted = state.takeScripted(key)) {
                            responder.write(scripted->body, static_cast<QHttpServerResponder::StatusCode>(scripted->status));
                            return;
                        }
                        handler(state.users[*userId], *userId, request, responder);
                    });
}

// A "userId" the client names must be the session's own.
bool refuseOtherUser(const QString &named, const QString &userId, QHttpServerResponder &responder)
{
    if (named.isEmpty() || named == userId)
        return false;
    writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("userId does not match the session"));
    return true;
}

// Applies a patch of boolean switches; false (and nothing changed) when it names an unknown key or a
// value that is not a boolean.
bool applySwitches(QJsonObject &switches, const QStringList &keys, const QJsonObject &patch)
{
    if (patch.isEmpty())
        return false;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (!keys.contains(it.key()) || !it.value().isBool())
            return false;
    }
    for (auto it = patch.begin(); it != patch.end(); ++it)
        switches.insert(it.key(), it.value());
    return true;
}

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
                         for (auto it = body.begin(); it != body.end(); ++it) {
                             if (!fields.contains(it.key()) || !it.value().isString()) {
                                 writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("unknown profile field"));
                                 return;
                             }
                         }
                         if (body.isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("nothing to change"));
                             return;
                         }
                         for (auto it = body.begin(); it != body.end(); ++it)
                             user.profile.insert(it.key(), it.value());
                         writeOk(r);
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/me-home",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         writeOk(r, QJsonObject{{"name", user.profile.value("nickname")},
                                                {"avatarUrl", user.profile.value("avatar")}});
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/auto-save",
                     [](SettingsUser &, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         writeOk(r, QJsonObject{{"autoSaveKb", true}, {"autoSaveCloud", false}});
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/customize",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         writeOk(r, QJsonObject{{"useMemory", user.memorySettings.value("useMemory")}});
                     });
    addSettingsRoute(server, Method::Get, kUserBase + "/account-subscription",
                     [&server](SettingsUser &, const QString &userId, const GatewayRequest &, QHttpServerResponder &r) {
                         const AccountState::User *account = server.areaState<AccountState>().user(userId);
                         writeOk(r, QJsonObject{{"email", account ? account->email : QString()},
                                                {"userMobile", account ? account->mobile : QString()}});
                     });

    const auto switchesRoutes = [&server](const QString &path, QJsonObject SettingsUser::*member, const QStringList &keys) {
        addSettingsRoute(server, Method::Get, path,
                         [member](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                             writeOk(r, user.*member);
                         });
        addSettingsRoute(server, Method::Post, path,
                         [member, keys](SettingsUser &user, const QString &, const GatewayRequest &request,
                                        QHttpServerResponder &r) {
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
                         writeOk(r, QJsonObject{{"allowDelete", true}});
                     });
    addSettingsRoute(server, Method::Post, kUserBase + "/account/delete",
                     [&server](SettingsUser &, const QString &userId, const GatewayRequest &request,
                               QHttpServerResponder &r) {
                         if (request.bodyObject().value("confirmation").toString().trimmed().isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("confirmation required"));
                             return;
                         }
                         // The account is gone: its tokens stop working.
                         server.areaState<AccountState>().revokeTokens(userId, request.value("x-platform-type").toInt());
                         server.areaState<SettingsState>().users.remove(userId);
                         writeOk(r, QJsonObject{{"status", "SUCCESS"}});
                     });
    addSettingsRoute(server, Method::Post, kUserBase + "/export-data",
                     [](SettingsUser &, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QString email = request.bodyObject().value("email").toString().trimmed();
                         if (!email.contains(QLatin1Char('@'))) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("email required"));
                             return;
                         }
                         writeOk(r, QJsonObject{{"email", email}});
                     });
}

QJsonObject *memoryById(SettingsUser &user, const QString &itemId)
{
    for (QJsonObject &memory : user.memories) {
        if (memory.value("itemId").toString() == itemId)
            return &memory;
    }
    return nullptr;
}

void registerMemoryRoutes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    const QString base = kUserBase + "/memory";

    addSettingsRoute(server, Method::Get, base + "/list",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QString dimension = request.queryValue(QStringLiteral("dimension"));
                         QJsonArray rows;
                         for (const QJsonObject &memory : std::as_const(user.memories)) {
                             if (dimension.isEmpty() || memory.value("dimension").toString() == dimension)
                                 rows.append(memory);
                         }
                         writeOk(r, QJsonObject{{"pageId", 1}, {"pageSize", 50}, {"total", rows.size()},
                                                {"pageContent", rows}});
                     });
    addSettingsRoute(server, Method::Get, base + "/has-data",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         writeOk(r, QJsonObject{{"has_data", !user.memories.isEmpty()}});
                     });
    addSettingsRoute(server, Method::Get, base + "/detail",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QJsonObject *memory = memoryById(user, request.queryValue(QStringLiteral("itemId")));
                         if (!memory) {
                             writeFailure(r, QStringLiteral("NOT_FOUND"), QStringLiteral("no such memory"));
                             return;
                         }
                         writeOk(r, *memory);
                     });
    addSettingsRoute(server, Method::Post, base + "/update",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QJsonObject body = request.bodyObject();
                         QJsonObject *memory = memoryById(user, body.value("itemId").toString());
                         if (!memory || body.value("content").toString().trimmed().isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("no such memory"));
                             return;
                         }
                         memory->insert("content", body.value("content"));
                         writeOk(r, *memory);
                     });
    addSettingsRoute(server, Method::Post, base + "/delete",
                     [](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const qsizetype before = user.memories.size();
                         const QString itemId = request.bodyObject().value("itemId").toString();
                         user.memories.removeIf([&](const QJsonObject &m) { return m.value("itemId").toString() == itemId; });
                         writeOk(r, QJsonObject{{"deleted", user.memories.size() < before}});
                     });
    addSettingsRoute(server, Method::Post, base + "/delete-all",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         user.memories.clear();
                         writeOk(r);
                     });
    addSettingsRoute(server, Method::Post, base + "/export-email",
                     [](SettingsUser &, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         if (!request.bodyObject().value("email").toString().contains(QLatin1Char('@'))) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("email required"));
                             return;
                         }
                         writeOk(r);
                     });
}

void registerVoiceAndSupportRoutes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    addSettingsRoute(server, Method::Get, kVoiceBase + "/profile",
                     [](SettingsUser &user, const QString &userId, const GatewayRequest &request, QHttpServerResponder &r) {
                         if (refuseOtherUser(request.queryValue(QStringLiteral("userId")), userId, r))
                             return;
                         writeOk(r, QJsonObject{{"voiceprintRegistered", user.voiceprintRegistered},
                                                {"voiceprintNickname", user.voiceprintNickname},
                                                {"voiceId", user.voiceprintRegistered ? "voice-" + userId : QString()}});
                     });
    const auto nicknameRoute = [&server](const QString &path, bool registers) {
        addSettingsRoute(server, Method::Post, path,
                         [registers](SettingsUser &user, const QString &userId, const GatewayRequest &request,
                                     QHttpServerResponder &r) {
                             const QJsonObject body = request.bodyObject();
                             if (refuseOtherUser(body.value("userId").toString(), userId, r))
                                 return;
                             const QString nickname = body.value("nickName").toString().trimmed();
                             if (nickname.isEmpty() || (!registers && !user.voiceprintRegistered)) {
                                 writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("no voiceprint"));
                                 return;
                             }
                             user.voiceprintRegistered = true;
                             user.voiceprintNickname = nickname;
                             writeOk(r);
                         });
    };
    nicknameRoute(kVoiceBase + "/register/commit", true);
    nicknameRoute(kVoiceBase + "/profile/voiceprint-nickname", false);

    addSettingsRoute(server, Method::Get, kSupportBase + "/feedbacks",
                     [](SettingsUser &user, const QString &, const GatewayRequest &, QHttpServerResponder &r) {
                         QJsonArray items;
                         for (auto it = user.feedbacks.crbegin(); it != user.feedbacks.crend(); ++it)
                             items.append(*it);
                         writeOk(r, QJsonObject{{"pageId", 1}, {"pageSize", 20}, {"total", items.size()}, {"items", items}});
                     });
    addSettingsRoute(server, Method::Post, kSupportBase + "/feedbacks",
                     [&server](SettingsUser &user, const QString &, const GatewayRequest &request, QHttpServerResponder &r) {
                         const QJsonObject body = request.bodyObject();
                         const QString content = body.value("content").toString().trimmed();
                         if (content.isEmpty()) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("content required"));
                             return;
                         }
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
                         if (request.queryValue(QStringLiteral("platform")) != QLatin1String("NOTION")) {
                             writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("platform required"));
                             return;
                         }
                         writeOk(r, QJsonArray{});
                     });
}

} // namespace

// The user's own settings: profile, switches, account deletion and export, memories, voiceprint,
// feedback and support. Tests script exact answers with "/__control/settings/answer"
// {"method", "path", "status", "body", "count"} and seed memories with "/__control/settings/memory".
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
                        answer.status = body.value("status").toInt(200);
                        answer.count = body.value("count").toInt(1);
                        const QJsonValue scripted = body.value("body");
                        answer.body = scripted.isArray() ? QJsonDocument(scripted.toArray())
                                                         : QJsonDocument(scripted.toObject());
                        const QString method = body.value("method").toString().trimmed().toUpper();
                        const QString path = body.value("path").toString().trimmed();
                        if (!path.startsWith(QLatin1Char('/')) || answer.count < 1 || answer.status < 100
                            || answer.status > 599 || (method != QLatin1String("GET") && method != QLatin1String("POST"))) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("bad script"));
                            return;
                        }
                        server.areaState<SettingsState>().scripted[method + QLatin1Char(' ') + path].append(answer);
                        writeOk(responder);
                    });
    server.addRoute(GatewayServer::Method::Post, QStringLiteral("/__control/settings/memory"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        SettingsState &state = server.areaState<SettingsState>();
                        SettingsUser &user = state.users[body.value("userId").toString()];
                        QJsonObject memory{{"itemId", "mem-" + QString::number(state.nextId++)},
                                           {"content", body.value("content")},
                                           {"dimension", body.value("dimension")}};
                        user.memories.append(memory);
                        writeOk(responder, memory);
                    });
}

} // namespace vexo::gateway
