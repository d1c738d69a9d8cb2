#pragma once

#include "models/meeting_list_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace vexo {

// One time group of the transcribed list: "thisWeek", "lastWeek", "thisMonth" or "earlier".
struct RecordingTimeGroup
{
    QString key;
    QList<MeetingListItem> items;
};

// The group key of a meeting created at date (none: "earlier"), seen at now in zone. Weeks run Monday
// to Sunday; a later day than today counts as "earlier".
[[nodiscard]] QString recordingTimeGroupKey(const std::optional<QDate> &createdDay, const QDate &today);

// One time group as row numbers into the grouped list.
struct RecordingTimeGroupRows
{
    QString key;
    QList<qsizetype> rows;
};

// The non-empty groups of count rows in the fixed order, each keeping the input order, without
// copying a row; createdDay gives row i's calendar day in the zone.
[[nodiscard]] QList<RecordingTimeGroupRows> groupRecordingMeetingRows(
    qsizetype count, const QDateTime &now, const QTimeZone &zone,
    const std::function<std::optional<QDate>(qsizetype row)> &createdDay);

// The non-empty groups in the fixed order, each keeping the input order. createdDay gives a meeting's
// calendar day in the zone (the page caches it; the default parses createdDate).
[[nodiscard]] QList<RecordingTimeGroup> groupRecordingMeetings(
    const QList<MeetingListItem> &items, const QDateTime &now, const QTimeZone &zone,
    const std::function<std::optional<QDate>(const MeetingListItem &)> &createdDay = {});

} // namespace vexo
