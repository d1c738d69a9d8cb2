#include "tools/gateway/demo_cloud_usage.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/private_cloud_group_state.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace vexo::gateway {

namespace {

const QString kSummaryPath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/home/storage-summary");
const QString kFileListPath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/group/files/list");

// Each user's storage summary and the rows seeded into their file list besides the groups of
// completed imports.
struct CloudStorageListState
{
    QJsonObject defaultSummary{{"usedBytes", 0},
                               {"totalQuotaBytes", 10},
                               {"usedPercent", 0},
                               {"allowUpload", true},
                               {"usageCategories", QJsonArray{}}};
    QHash<QString, QJsonValue> summaryByUser;
    QHash<QString, QJsonArray> seededRows;
};

int groupNumber(const QString &groupId)
{
    return groupId.section(QLatin1Char('-'), -1).toInt();
}

// The user's completed import groups as list rows, newest first.
QJsonArray importedRows(const PrivateCloudGroupState &groups, const QString &userId)
{
    QList<const PrivateCloudGroupState::Group *> mine;
    for (const PrivateCloudGroupState::Group &group : groups.groups) {
        const bool completed = std::any_of(group.files.begin(), group.files.end(),
                                           [](const PrivateCloudGroupState::File &f) { return f.completed; });
        if (group.userId == userId && completed)
            mine.append(&group);
    }
    std::sort(mine.begin(), mine.end(), [](const auto *a, const auto *b) {
        return groupNumber(a->groupId) > groupNumber(b->groupId);
    });
    QJsonArray rows;
    for (const PrivateCloudGroupState::Group *group : mine) {
        rows.append(QJsonObject{{"groupId", group->groupId},
                                {"groupName", group->groupName},
                                {"businessType", "meeting_note"},
                                {"moduleCode", "meeting"},
                                {"sourceType", "meeting"}});
    }
    return rows;
}

// A seeded row's category as the server files it: its "usageCategory", else a recording for
// imports and meeting rows, else a file.
QString rowCategory(const QJsonObject &row)
{
    const QString category = row.value(QStringLiteral("usageCategory")).toString();
    if (!category.isEmpty())
        return category;
    if (row.value(QStringLiteral("moduleCode")).toString() == QLatin1String("meeting"))
        return QStringLiteral("recording");
    return QStringLiteral("file");
}

} // namespace

void register_cloud_storage_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, kSummaryPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        const CloudStorageListState &state = server.areaState<CloudStorageListState>();
        if (const auto set = state.summaryByUser.constFind(*user); set != state.summaryByUser.constEnd()) {
            writeOk(responder, *set);
            return;
        }
        if (server.isSeeded()) {
            // The same figure as the capacity and the message center's notice.
            writeOk(responder, QJsonObject{{"usedBytes", double(kDemoCloudUsedBytes)},
                                           {"totalQuotaBytes", double(kDemoCloudQuotaBytes)},
                                           {"usedPercent", kDemoCloudUsedPercent},
                                           {"allowUpload", true},
                                           {"usageCategories", QJsonArray{}}});
            return;
        }
        writeOk(responder, state.defaultSummary);
    });

    server.addRoute(Method::Post, kFileListPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        const QJsonObject body = request.bodyObject();
        const QString sortBy = body.value(QStringLiteral("sortBy")).toString();
        static const QStringList sorts{QStringLiteral("timeDesc"), QStringLiteral("timeAsc"), QStringLiteral("sizeDesc"),
                                       QStringLiteral("sizeAsc")};
        if (!sorts.contains(sortBy) || body.value(QStringLiteral("page")).toInt() < 1
            || body.value(QStringLiteral("pageSize")).toInt() < 1) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
            return;
        }
        QJsonArray all = server.areaState<CloudStorageListState>().seededRows.value(*user);
        for (const QJsonValue &row : importedRows(server.areaState<PrivateCloudGroupState>(), *user))
            all.append(row);
        const QString category = body.value(QStringLiteral("usageCategory")).toString();
        QJsonArray rows;
        for (const QJsonValue &row : all) {
            const QJsonObject object = row.toObject();
            if (category.isEmpty() || rowCategory(object) == category)
                rows.append(object);
        }
        if (sortBy == QLatin1String("timeAsc")) {
            QJsonArray oldestFirst;
            for (qsizetype i = rows.size() - 1; i >= 0; --i)
                oldestFirst.append(rows.at(i));
            rows = oldestFirst;
        }
        const int page = body.value(QStringLiteral("page")).toInt();
        const int pageSize = body.value(QStringLiteral("pageSize")).toInt();
        writeOk(responder, QJsonObject{{"pageContent", QJsonArray(rows)},
                                       {"page", page},
                                       {"pageSize", pageSize},
                                       {"total", rows.size()}});
    });

    // {"userId": "...", "resContent": any JSON} sets what that user's summary call answers.
    server.addRoute(Method::Post, QStringLiteral("/__control/private-cloud/storage-summary"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        server.areaState<CloudStorageListState>().summaryByUser.insert(
                            body.value(QStringLiteral("userId")).toString(), body.value(QStringLiteral("resContent")));
                        writeOk(responder);
                    });

    // {"userId": "...", "rows": [...]} puts rows, newest first, ahead of the user's imported groups.
    server.addRoute(Method::Post, QStringLiteral("/__control/private-cloud/files"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        server.areaState<CloudStorageListState>().seededRows.insert(
                            body.value(QStringLiteral("userId")).toString(), body.value(QStringLiteral("rows")).toArray());
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
