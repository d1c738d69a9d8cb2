/*
 * Keeps the recordings lists consistent as pages and pushes arrive: rows are matched by meetingId
 * and ordered by a creation-time key in milliseconds. The merge functions return new lists, while
 * sortRecordingMeetings works in place. Of the merges, only mergeFirstPageIntoLoaded sorts its
 * result; the others leave the order to the caller. Push params become a set of changes laid over
 * an existing row, so a partial push leaves the other fields alone.
 */
#include "services/meeting/recording_list_merge.h"

#include "common/json_date_time.h"

#include <QHash>
#include <QSet>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo {

namespace {

qint64 recordingSortKey(const MeetingListItem &item)
{
    if (item.createdAt.isEmpty())
        return item.startTime; // what createdDate falls back to, without building a date
    if (const auto created = item.createdDate())
        return json::epochMsFloor(*created);
    return item.startTime;
}

// A push param as text: strings trimmed, whole numbers written out; blank or another type is none.
std::optional<QString> pushParamText(const QJsonObject &params, const char *key)
{
    const QJsonValue value = params.value(QLatin1String(key));
    QString text;
    if (value.isString())
        text = value.toString().trimmed();
    else if (value.isDouble() && std::isfinite(value.toDouble()))
        text = QString::number(qint64(value.toDouble()));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

void sortRecordingMeetings(QList<MeetingListItem> &items, QHash<QString, qint64> *createdKeys)
{
    // Keys once per row: parsing createdAt inside the comparison would cost n log n parses.
    QList<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MeetingListItem &item = items.at(i);
        qint64 key = 0;
        // A remembered key is looked up by the createdAt text alone, but recordingSortKey may fall
        // back to the row's own startTime. Rows with a startTime of 1 or more therefore get their
        // key worked out afresh.
        if (createdKeys && !item.createdAt.isEmpty() && item.startTime < 1) {
            const auto known = createdKeys->constFind(item.createdAt);
            key = known != createdKeys->constEnd() ? *known : createdKeys->insert(item.createdAt, recordingSortKey(item)).value();
        } else {
            key = recordingSortKey(item);
        }
        keyed.append({key, i});
    }
    const auto newerFirst = [](const auto &a, const auto &b) { return a.first > b.first; };
    // A refresh mostly finds the rows in order already: they stay as they are, not moved into a new list.
    if (std::is_sorted(keyed.begin(), keyed.end(), newerFirst))
        return;
    // Rows with equal keys keep their incoming order. An index occurs once in keyed, so no row is
    // moved from twice below.
    std::stable_sort(keyed.begin(), keyed.end(), newerFirst);
    QList<MeetingListItem> sorted;
    sorted.reserve(items.size());
    for (const auto &entry : keyed)
        sorted.append(std::move(items[entry.second]));
    items = std::move(sorted);
}

QList<MeetingListItem> mergeRecordingPage(const QList<MeetingListItem> &loaded, const QList<MeetingListItem> &page)
{
    QList<MeetingListItem> merged = loaded;
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < merged.size(); ++i)
        index.insert(merged.at(i).meetingId, i);
    // A repeated id within the page also hits the index, so its later row replaces the earlier
    // one. merged.size() is read before the append, which makes it the new row's position.
    for (const MeetingListItem &row : page) {
        const auto it = index.constFind(row.meetingId);
        if (it != index.constEnd()) {
            merged[*it] = row;
        } else {
            index.insert(row.meetingId, merged.size());
            merged.append(row);
        }
    }
    return merged;
}

QList<MeetingListItem> mergeFirstPageIntoLoaded(const QList<MeetingListItem> &loaded,
                                                const QList<MeetingListItem> &firstPage)
{
    QSet<QString> fresh;
    qint64 oldest = std::numeric_limits<qint64>::max();
    for (const MeetingListItem &row : firstPage) {
        fresh.insert(row.meetingId);
        oldest = std::min(oldest, recordingSortKey(row));
    }
    QList<MeetingListItem> merged = firstPage;
    for (const MeetingListItem &row : loaded) {
        // Strictly older: with a first page of keys 90 and 70, loaded rows at 80 and at 70 that
        // the page lacks are dropped, and one at 60 stays. An empty first page leaves oldest at
        // the maximum, so the loaded rows stay.
        if (!fresh.contains(row.meetingId) && recordingSortKey(row) < oldest)
            merged.append(row);
    }
    sortRecordingMeetings(merged);
    return merged;
}

QList<MeetingListItem> appendNewProcessingRows(const QList<MeetingListItem> &list, const QList<MeetingListItem> &page)
{
    QList<MeetingListItem> result = list;
    QSet<QString> seen;
    for (const MeetingListItem &row : list)
        seen.insert(row.meetingId);
    for (const MeetingListItem &row : page) {
        if (seen.contains(row.meetingId))
            continue;
        // Recorded at once so that a second copy further down the page is skipped too. Unlike in
        // mergeRecordingPage, a known row is not updated.
        seen.insert(row.meetingId);
        result.append(row);
    }
    return result;
}

MeetingListItem meetingListItemFromSilentParams(const QJsonObject &params, const std::optional<MeetingListItem> &existing)
{
    MeetingListItem::Changes changes;
    changes.meetingId = pushParamText(params, "meetingId");
    changes.userId = pushParamText(params, "userId");
    changes.title = pushParamText(params, "title");
    changes.status = pushParamText(params, "pipelineStatus");
    changes.createdAt = pushParamText(params, "createdAt");
    changes.summaryStatus = silentParamWhole(params, "summaryStatus");
    // The push counts seconds; the row keeps milliseconds like the list answer.
    if (const auto seconds = silentParamWhole(params, "durationSec"))
        changes.totalDuration = *seconds * 1000;
    // Without an existing row the changes go onto a default one, so a push that lacks meetingId
    // yields a row with the default id, which the caller has to check.
    return existing.value_or(MeetingListItem{}).copyWith(changes);
}

// The fraction is cut off, not rounded: the number 90.7 and the text " 90.7 " both give 90.
// Infinite and NaN values are refused because converting them to qint64 is undefined.
std::optional<qint64> silentParamWhole(const QJsonObject &params, const char *key)
{
    const QJsonValue value = params.value(QLatin1String(key));
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return qint64(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return qint64(parsed);
    }
    return std::nullopt;
}

qsizetype indexOfMeeting(const QList<MeetingListItem> &items, const QString &meetingId)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).meetingId == meetingId)
            return i;
    }
    return -1;
}

} // namespace vexo
