/*
 * Serves a user's cloud storage over HTTP: the usage summary, the sorted file list, group
 * deletion, signed addresses and the bytes behind them. The storage handlers take the user from
 * requireSession first and stop when it yields none, since it is handed the responder too. A list
 * is put together per request from the user's seeded rows plus their completed imports, then
 * filtered by category and sorted. Summaries and seeded rows live in CloudStorageListState, which
 * the two control routes at the end write without a session, so a test can set them before the
 * client asks.
 */
#include "tools/gateway/cloud_file_catalog.h"
#include "tools/gateway/demo_cloud_usage.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/private_cloud_group_state.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace vexo::gateway {

namespace {

const QString kSummaryPath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/home/storage-summary");
const QString kFileListPath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/group/files/list");
const QString kGroupDeletePath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/group/delete");
const QString kStoragePresignPath = QStringLiteral("/quarnasst-management/api/v0/storage/presign");
// Shared by the presign handler, which puts it in front of a stored path, and the media route,
// which cuts exactly this length off again. The closing slash is part of that length, so
// "/media/cloud/a/b" gives back "a/b".
const QString kCloudMediaPrefix = QStringLiteral("/media/cloud/");

// Each user's storage summary and the rows seeded into their file list besides the groups of
// completed imports.
struct CloudStorageListState
{
    // Answered on a server that is not seeded, for a user without a summary of their own: nothing
    // used and uploads allowed.
    QJsonObject defaultSummary{{"usedBytes", 0},
                               {"totalQuotaBytes", 10},
                               {"usedPercent", 0},
                               {"allowUpload", true},
                               {"usageCategories", QJsonArray{}}};
    // Kept as a plain JSON value, not an object, so a control call can make the summary answer
    // anything, null included.
    QHash<QString, QJsonValue> summaryByUser;
    // Whether a user has an entry matters as well as what it holds: an empty array means no rows,
    // while a missing entry lets a seeded server fill in the demo rows.
    QHash<QString, QJsonArray> seededRows;
};

// Takes the text after the last dash as a number, so "group-12" gives 12. An id without a number
// at its end gives 0 and sorts behind the positive ones.
int groupNumber(const QString &groupId)
{
    return groupId.section(QLatin1Char('-'), -1).toInt();
}

// The user's completed import groups as list rows, newest first.
QJsonArray importedRows(const PrivateCloudGroupState &groups, const QString &userId)
{
    // Pointers into the group state, good only while its container is left unchanged; they are
    // turned into JSON before this function returns.
    QList<const PrivateCloudGroupState::Group *> mine;
    for (const PrivateCloudGroupState::Group &group : groups.groups) {
        // One completed file is enough to list the group, so one of three counts. A group without
        // files gives false and stays out.
        const bool completed = std::any_of(group.files.begin(), group.files.end(),
                                           [](const PrivateCloudGroupState::File &f) { return f.completed; });
        if (group.userId == userId && completed)
            mine.append(&group);
    }
    // Compares as numbers because text would put "9" ahead of "10". A higher number is taken to
    // mean a later group.
    std::sort(mine.begin(), mine.end(), [](const auto *a, const auto *b) {
        return groupNumber(a->groupId) > groupNumber(b->groupId);
    });
    QJsonArray rows;
    for (const PrivateCloudGroupState::Group *group : mine) {
        // These rows carry no "createTime" and no "groupSize". In sortedRows they therefore count
        // as an empty time and 0 bytes: after dated rows in "timeDesc", ahead of them in
        // "timeAsc".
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
    // Rows from importedRows have this module code and no "usageCategory", so a list filtered by
    // "recording" includes them.
    if (row.value(QStringLiteral("moduleCode")).toString() == QLatin1String("meeting"))
        return QStringLiteral("recording");
    return QStringLiteral("file");
}

// A row's size in bytes from its shown "groupSize" ("46.0 MB", "1.2 GB", "512 KB"); 0 for none.
double rowBytes(const QJsonObject &row)
{
    // Simplifying first turns runs of spaces into one, so the number and its unit land in parts 0
    // and 1.
    const QStringList parts = row.value(QStringLiteral("groupSize")).toString().simplified().split(u' ');
    if (parts.isEmpty())
        return 0;
    bool ok = false;
    const double amount = parts.first().toDouble(&ok);
    // An empty size splits into one empty part and fails here, as does "46MB" written without a
    // space; both count as 0.
    if (!ok)
        return 0;
    const QString unit = parts.size() > 1 ? parts.at(1).toUpper() : QString();
    // The power of 1024 for the unit: "512 KB" is 512 * 1024 = 524288 and "46.0 MB" is 46 * 1024 *
    // 1024 = 48234496. A missing or unlisted unit leaves the amount as plain bytes.
    const int power = unit == QLatin1String("GB") ? 3 : unit == QLatin1String("MB") ? 2 : unit == QLatin1String("KB") ? 1 : 0;
    return amount * std::pow(1024.0, power);
}

// The rows in the order the list asks for, as the server sorts them: by creation time ("yyyy-MM-dd
// HH:mm:ss" sorts as text) or by size, rows that tie keeping their order.
QJsonArray sortedRows(const QJsonArray &rows, const QString &sortBy)
{
    QList<QJsonObject> objects;
    for (const QJsonValue &row : rows)
        objects.append(row.toObject());
    const auto time = [](const QJsonObject &row) { return row.value(QStringLiteral("createTime")).toString(); };
    // The sort has to be stable: imported groups all tie on their missing time, and only their
    // incoming order keeps them newest first. Each comparison is strict, as the algorithm
    // requires.
    std::stable_sort(objects.begin(), objects.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        if (sortBy == QLatin1String("timeAsc"))
            return time(a) < time(b);
        if (sortBy == QLatin1String("sizeDesc"))
            return rowBytes(a) > rowBytes(b);
        if (sortBy == QLatin1String("sizeAsc"))
            return rowBytes(a) < rowBytes(b);
        // Reached for "timeDesc", and for any other value a caller might pass; the list handler
        // refuses unknown orders beforehand.
        return time(a) > time(b);
    });
    QJsonArray out;
    for (const QJsonObject &row : objects)
        out.append(row);
    return out;
}

} // namespace

// Adds the storage routes to the server. The handlers keep a reference to it and fetch their state
// on each request, so a change made by one call is seen by the next.
void register_cloud_storage_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, kSummaryPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        const CloudStorageListState &state = server.areaState<CloudStorageListState>();
        // A summary set through the control route wins over both the demo figures and the default,
        // on a seeded server too.
        if (const auto set = state.summaryByUser.constFind(*user); set != state.summaryByUser.constEnd()) {
            writeOk(responder, *set);
            return;
        }
        if (server.isSeeded()) {
            // The same figure as the capacity and the message center's notice, its categories
            // adding up to it.
            QJsonArray categories;
            for (const DemoCloudCategory &category : kDemoCloudCategories) {
                categories.append(QJsonObject{{"category", QLatin1String(category.category)},
                                              {"usedGb", category.usedGb},
                                              {"percentOfQuota", category.percentOfQuota}});
            }
            writeOk(responder, QJsonObject{{"usedBytes", kDemoCloudUsedGb},
                                           {"totalQuotaBytes", kDemoCloudQuotaGb},
                                           {"usedPercent", kDemoCloudUsedPercent},
                                           {"allowUpload", true},
                                           {"usageCategories", categories}});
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
        // A missing or non-numeric page reads as 0 and is refused here along with a page below 1;
        // the same goes for the page size.
        if (!sorts.contains(sortBy) || body.value(QStringLiteral("page")).toInt() < 1
            || body.value(QStringLiteral("pageSize")).toInt() < 1) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
            return;
        }
        CloudStorageListState &lists = server.areaState<CloudStorageListState>();
        // Demo rows are made once per user, on their first list call. The test is for an entry,
        // not for rows, so a user who deleted every row, or was given an empty list by a control
        // call, does not get the demo rows back.
        if (server.isSeeded() && !lists.seededRows.contains(*user))
            lists.seededRows.insert(*user, server.areaState<CloudFileCatalog>().makeDemoRows(*user, server.baseUrl()));
        QJsonArray all = lists.seededRows.value(*user);
        // Imports are read afresh on each call and never stored among the seeded rows, so a newly
        // completed import shows up without any copying.
        for (const QJsonValue &row : importedRows(server.areaState<PrivateCloudGroupState>(), *user))
            all.append(row);
        const QString category = body.value(QStringLiteral("usageCategory")).toString();
        QJsonArray rows;
        for (const QJsonValue &row : all) {
            const QJsonObject object = row.toObject();
            // No category asked for means no filter.
            if (category.isEmpty() || rowCategory(object) == category)
                rows.append(object);
        }
        rows = sortedRows(rows, sortBy);
        const int page = body.value(QStringLiteral("page")).toInt();
        const int pageSize = body.value(QStringLiteral("pageSize")).toInt();
        // The total counts the rows left after the category filter, and the page values are echoed
        // from the request.
        writeOk(responder, QJsonObject{{"pageContent", QJsonArray(rows)},
                                       {"page", page},
                                       {"pageSize", pageSize},
                                       {"total", rows.size()}});
    });

    // Deletes a group with its files ("cascadeDelete" must be true); only the owner's.
    server.addRoute(Method::Post, kGroupDeletePath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        const QJsonObject body = request.bodyObject();
        const QString groupId = body.value(QStringLiteral("groupId")).toString();
        const QString named = body.value(QStringLiteral("userId")).toString();
        // The "userId" in the body is optional, but when given it must name the session's user.
        if (!named.isEmpty() && named != *user) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("userId does not match the session"));
            return;
        }
        // Only a JSON true passes: a missing "cascadeDelete" or the string "true" reads as false.
        if (groupId.isEmpty() || !body.value(QStringLiteral("cascadeDelete")).toBool()) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"));
            return;
        }
        bool removed = false;
        QJsonArray &rows = server.areaState<CloudStorageListState>().seededRows[*user];
        // Goes backwards so that removing a row does not shift the ones still to be looked at;
        // every row with this id is removed.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            if (rows.at(i).toObject().value(QStringLiteral("groupId")).toString() == groupId) {
                rows.removeAt(i);
                removed = true;
            }
        }
        auto &groups = server.areaState<PrivateCloudGroupState>().groups;
        // An imported group sits in the group state, not among the seeded rows, so it is removed
        // separately. Another user's group is left alone and, with no row matched either, the
        // answer is NOT_FOUND, the same as for an unknown id.
        if (const auto group = groups.find(groupId); group != groups.end() && group->userId == *user) {
            groups.erase(group);
            removed = true;
        }
        CloudFileCatalog &catalog = server.areaState<CloudFileCatalog>();
        // The detail and the owner entry go together, so neither map keeps a group the other has
        // dropped.
        if (catalog.ownerByGroup.value(groupId) == *user) {
            catalog.detailByGroup.remove(groupId);
            catalog.ownerByGroup.remove(groupId);
        }
        if (!removed) {
            writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("分组不存在"));
            return;
        }
        writeOk(responder);
    });

    // A signed address for a stored path of the user's own folder.
    server.addRoute(Method::Get, kStoragePresignPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        const QString path = request.queryValue(QStringLiteral("path"));
        // The slash after the user id is needed: without it user "u1" would also match the folder
        // of "u10". Any ".." is refused, even inside a file name, so a path cannot climb out of
        // the folder after passing the prefix test.
        if (!path.startsWith(QStringLiteral("quarnasst/quarn/") + *user + QLatin1Char('/')) || path.contains(QLatin1String(".."))) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("path outside the user's folder"));
            return;
        }
        QUrl url = server.baseUrl();
        url.setPath(kCloudMediaPrefix + path);
        // The expiry is in seconds since the epoch, one hour from now.
        url.setQuery(QStringLiteral("Expires=%1&Signature=stand-in").arg(QDateTime::currentSecsSinceEpoch() + 3600));
        writeOk(responder, QJsonObject{{"getUrl", url.toString(QUrl::FullyEncoded)}});
    });

    // The bytes behind a stored path.
    server.addPrefixRoute(Method::Get, kCloudMediaPrefix,
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QString path = request.path().mid(kCloudMediaPrefix.size());
                        responder.write(server.areaState<CloudFileCatalog>().bytesFor(path), "application/octet-stream");
                    });

    // {"userId": "...", "resContent": any JSON} sets what that user's summary call answers.
    server.addRoute(Method::Post, QStringLiteral("/__control/private-cloud/storage-summary"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        // Inserting replaces an earlier summary for the same user. A body without
                        // "resContent" stores an undefined value, which still counts as set.
                        server.areaState<CloudStorageListState>().summaryByUser.insert(
                            body.value(QStringLiteral("userId")).toString(), body.value(QStringLiteral("resContent")));
                        writeOk(responder);
                    });

    // {"userId": "...", "rows": [...]} puts rows, newest first, ahead of the user's imported groups.
    server.addRoute(Method::Post, QStringLiteral("/__control/private-cloud/files"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        // Replaces the user's rows, demo rows included. A missing "rows" stores an
                        // empty array, and from then on the list holds only imports.
                        server.areaState<CloudStorageListState>().seededRows.insert(
                            body.value(QStringLiteral("userId")).toString(), body.value(QStringLiteral("rows")).toArray());
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
