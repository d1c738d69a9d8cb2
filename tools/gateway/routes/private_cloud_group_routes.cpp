/*
 * Answers the reserve, complete and detail calls for file groups and keeps the groups in
 * PrivateCloudGroupState. A reservation creates a group with one file and hands out the ids that
 * the other two calls look up, so it has to come first. Completion writes the final storage URL
 * into the stored file, and detail reads it back. A control route sets two fields of the same
 * state that steer how reservations answer. Detail also falls back to CloudFileCatalog for groups
 * that were not reserved here.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/cloud_file_catalog.h"
#include "tools/gateway/private_cloud_group_state.h"

#include <QJsonArray>

namespace vexo::gateway {

namespace {

const QString kGroupBase = QStringLiteral("/quarnasst-management/api/v0/private-cloud/group/");

QJsonObject groupFileJson(const PrivateCloudGroupState::File &file)
{
    QJsonObject json{{"fileId", file.fileId}, {"fileName", file.fileName}, {"fileSize", file.fileSize}};
    // The key is left out when there is no URL, so a client sees a missing storageUrl, not an
    // empty one, until the file has been completed or was reserved with an existing URL.
    if (!file.storageUrl.isEmpty())
        json.insert(QStringLiteral("storageUrl"), file.storageUrl);
    return json;
}

} // namespace

void register_private_cloud_group_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    server.addRoute(Method::Post, kGroupBase + QStringLiteral("pre-allocate"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // On a missing session the handler returns without writing, because
                        // requireSession was given the responder and the refusal is its job.
                        const std::optional<QString> user = requireSession(server, request, responder);
                        if (!user)
                            return;
                        auto &state = server.areaState<PrivateCloudGroupState>();
                        const QJsonObject body = request.bodyObject();
                        // Only the first entry of files is used. A missing or empty array gives an
                        // undefined value here, which turns into an empty object and is refused
                        // below.
                        const QJsonObject file = body.value(QStringLiteral("files")).toArray().at(0).toObject();
                        if (body.value(QStringLiteral("userId")).toString() != *user || file.isEmpty()) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
                            return;
                        }
                        // The set answer is read and not reset, so the same refusal repeats for
                        // later reservations until the control route changes it. Refusals return
                        // before an id is taken.
                        if (state.nextAnswer == QLatin1String("space")) {
                            writeFailure(responder, QStringLiteral("SPACE_NOT_ENOUGH"), QStringLiteral("云空间不足"));
                            return;
                        }
                        if (state.nextAnswer == QLatin1String("duplicate")) {
                            writeFailure(responder, QStringLiteral("ILLEGAL_ARGUMENT"), QStringLiteral("文件已存在"));
                            return;
                        }
                        // One number serves both ids: when nextId is 7 the file becomes f-7, the
                        // group g-7, and the next reservation gets 8.
                        const int id = state.nextId++;
                        // A configured existing URL is copied into the new file and turns its last
                        // flag on, so the file starts with its storage URL in place. The same
                        // condition drives "exist" in the answer.
                        PrivateCloudGroupState::File stored{QStringLiteral("f-%1").arg(id),
                                                            file.value(QStringLiteral("fileName")).toString(),
                                                            file.value(QStringLiteral("fileSize")).toInteger(),
                                                            state.existingStorageUrl, !state.existingStorageUrl.isEmpty()};
                        PrivateCloudGroupState::Group group{QStringLiteral("g-%1").arg(id), *user,
                                                            body.value(QStringLiteral("groupName")).toString(), {stored}};
                        state.groups.insert(group.groupId, group);
                        QJsonObject answered = groupFileJson(stored);
                        writeOk(responder, QJsonObject{{"groupId", group.groupId},
                                                       {"exist", !state.existingStorageUrl.isEmpty()},
                                                       {"files", QJsonArray{answered}}});
                    });

    server.addRoute(Method::Post, kGroupBase + QStringLiteral("complete"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const std::optional<QString> user = requireSession(server, request, responder);
                        if (!user)
                            return;
                        auto &state = server.areaState<PrivateCloudGroupState>();
                        const QJsonObject body = request.bodyObject();
                        auto group = state.groups.find(body.value(QStringLiteral("groupId")).toString());
                        // An unknown group and another user's group get the same answer, so the
                        // caller cannot tell which it was.
                        if (group == state.groups.end() || group->userId != *user) {
                            writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("分组不存在"));
                            return;
                        }
                        const QJsonObject file = body.value(QStringLiteral("files")).toArray().at(0).toObject();
                        // The loop takes a non-const reference so that the changes land in the
                        // stored group and show up in the next detail call.
                        for (PrivateCloudGroupState::File &stored : group->files) {
                            if (stored.fileId == file.value(QStringLiteral("fileId")).toString()) {
                                stored.completed = true;
                                stored.storageUrl = file.value(QStringLiteral("storageUrl")).toString();
                            }
                        }
                        // The whole request body is kept, in order of arrival, and only for calls
                        // that named a group of the caller.
                        state.completions.append(body);
                        writeOk(responder);
                    });

    server.addRoute(Method::Post, kGroupBase + QStringLiteral("detail"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const std::optional<QString> user = requireSession(server, request, responder);
                        if (!user)
                            return;
                        const auto &state = server.areaState<PrivateCloudGroupState>();
                        const auto group = state.groups.constFind(request.bodyObject().value(QStringLiteral("groupId")).toString());
                        if (group == state.groups.cend() || group->userId != *user) {
                            const QString groupId = request.bodyObject().value(QStringLiteral("groupId")).toString();
                            const CloudFileCatalog &catalog = server.areaState<CloudFileCatalog>();
                            // The owner is compared first, then contains() guards against an owner
                            // entry that has no detail. The catalog's detail is sent as stored,
                            // without going through groupFileJson.
                            if (catalog.ownerByGroup.value(groupId) == *user && catalog.detailByGroup.contains(groupId)) {
                                writeOk(responder, catalog.detailByGroup.value(groupId));
                                return;
                            }
                            writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("分组不存在"));
                            return;
                        }
                        QJsonArray files;
                        for (const PrivateCloudGroupState::File &file : group->files)
                            files.append(groupFileJson(file));
                        writeOk(responder, QJsonObject{{"groupId", group->groupId}, {"groupName", group->groupName},
                                                       {"files", files}});
                    });

    // {"answer": "ok" | "space" | "duplicate", "existingStorageUrl": "..."} sets how the next
    // reservations answer.
    server.addRoute(Method::Post, QStringLiteral("/__control/private-cloud/group"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        auto &state = server.areaState<PrivateCloudGroupState>();
                        const QJsonObject body = request.bodyObject();
                        // A missing answer means "ok". Reservations test only for "space" and
                        // "duplicate", so other text also lets them through.
                        state.nextAnswer = body.value(QStringLiteral("answer")).toString(QStringLiteral("ok"));
                        // Both fields are written on every call: a body of {"answer": "space"}
                        // also clears an existing URL set earlier.
                        state.existingStorageUrl = body.value(QStringLiteral("existingStorageUrl")).toString();
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
