/*
 * Moves the recordings first page and a meeting's detail between their in-memory form and CBOR
 * maps, and compares an old snapshot with a fresh one. A page is rebuilt row by row through
 * MeetingListItem, while a detail stays a raw document that is parsed into MeetingDetail only when
 * detail() or toResult() is called. Optional values are left out of the map when unset, so reading
 * it back leaves them unset too.
 */
#include "models/meeting_snapshots.h"

#include "common/json_read.h"
#include "utils/list_fingerprint.h"

#include <QCborArray>

namespace vexo {

MeetingFirstPageSnapshot MeetingFirstPageSnapshot::fromPage(const MeetingPage &page)
{
    return {page.items, page.pageId, page.pageSize, page.totalCount, page.errorMessage};
}

QCborMap MeetingFirstPageSnapshot::toJson() const
{
    QCborArray rows;
    for (const MeetingListItem &item : items)
        rows.append(item.toJson());
    QCborMap json{{QStringLiteral("items"), rows},
                  {QStringLiteral("pageId"), pageId},
                  {QStringLiteral("pageSize"), pageSize},
                  {QStringLiteral("totalCount"), totalCount}};
    if (errorMessage)
        json.insert(QStringLiteral("errorMessage"), *errorMessage);
    return json;
}

std::optional<MeetingFirstPageSnapshot> MeetingFirstPageSnapshot::fromJson(const QCborMap &json)
{
    const QCborValue rows = json.value(QStringLiteral("items"));
    // A missing or wrong items value is the one thing that rejects the payload. An empty array is
    // a valid page without rows, and entries that are not maps are skipped.
    if (!rows.isArray())
        return std::nullopt;
    MeetingFirstPageSnapshot snapshot;
    for (const QCborValue &row : rows.toArray()) {
        if (row.isMap())
            snapshot.items.append(MeetingListItem::fromJson(row.toMap()));
    }
    // Absent numbers fall back to 1, 20 and 0, the same defaults the struct has. A present 0 is
    // kept and not replaced.
    const auto number = [&json](const char *key, qint64 fallback) {
        const QCborValue value = json.value(QLatin1String(key));
        return json::isAbsent(value) ? fallback : json::truncatedInteger(value);
    };
    snapshot.pageId = number("pageId", 1);
    snapshot.pageSize = number("pageSize", 20);
    snapshot.totalCount = number("totalCount", 0);
    snapshot.errorMessage = json::trimmedTextOrNone(json.value(QStringLiteral("errorMessage")));
    return snapshot;
}

bool MeetingFirstPageSnapshot::dataEquals(const std::optional<MeetingFirstPageSnapshot> &old,
                                          const MeetingFirstPageSnapshot &fresh)
{
    // The cheap fields come first, so the rows are compared only when all of them match.
    return old && old->pageId == fresh.pageId && old->pageSize == fresh.pageSize &&
           old->totalCount == fresh.totalCount && old->errorMessage == fresh.errorMessage &&
           meetingListFingerprintEquals(old->items, fresh.items);
}

QCborMap MeetingDetailSnapshot::toJson() const
{
    // failure is not written, so a snapshot read back has none there, but isFailure() still works
    // because it looks at the detail, the error and the missing flag.
    QCborMap json;
    if (rawDetail)
        json.insert(QStringLiteral("rawDetail"), rawDetail->value().toCbor());
    if (errorMessage)
        json.insert(QStringLiteral("errorMessage"), *errorMessage);
    if (isMissing)
        json.insert(QStringLiteral("isMissing"), true);
    return json;
}

MeetingDetailSnapshot MeetingDetailSnapshot::fromJson(const QCborMap &json)
{
    MeetingDetailSnapshot snapshot;
    if (const QCborValue raw = json.value(QStringLiteral("rawDetail")); raw.isMap()) {
        // The converted document is checked again, and rawDetail stays empty if it is not a map,
        // which makes isFailure() true.
        if (json::WireDocument document = json::WireDocument::fromCbor(raw); document.isMap())
            snapshot.rawDetail = std::move(document);
    }
    snapshot.errorMessage = json::trimmedTextOrNone(json.value(QStringLiteral("errorMessage")));
    snapshot.isMissing = json::isJsonTrue(json.value(QStringLiteral("isMissing")));
    return snapshot;
}

std::optional<MeetingDetail> MeetingDetailSnapshot::detail() const
{
    if (!rawDetail)
        return std::nullopt;
    return MeetingDetail::fromJson(rawDetail->value());
}

MeetingDetailResult MeetingDetailSnapshot::toResult() const
{
    return MeetingDetailResult{detail(), errorMessage, isMissing};
}

bool MeetingDetailSnapshot::equals(const std::optional<MeetingDetailSnapshot> &old, const MeetingDetailSnapshot &fresh)
{
    if (!old || old->errorMessage != fresh.errorMessage || old->isMissing != fresh.isMissing || old->failure != fresh.failure)
        return false;
    // Once presence is known to match, the last line may read fresh.rawDetail whenever old has
    // one. Two snapshots without details are equal.
    if (old->rawDetail.has_value() != fresh.rawDetail.has_value())
        return false;
    return !old->rawDetail || deepJsonEquals(old->rawDetail->value(), fresh.rawDetail->value());
}

} // namespace vexo
