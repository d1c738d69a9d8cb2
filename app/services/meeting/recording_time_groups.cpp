/*
 * Sorts meetings into calendar groups as seen from one moment in one time zone. The day of each
 * row picks a key, rows collect under four fixed groups, and groups left empty are dropped. The
 * work is done on row numbers; the overload for meeting items supplies the day of each row and
 * copies the items only after grouping.
 */
#include "services/meeting/recording_time_groups.h"

#include "services/meeting/recording_list_time.h"

#include <array>

namespace vexo {

// Tests run from narrow to wide, and the first match wins. With today Wednesday the 15th, the 13th
// is thisWeek, the 6th lastWeek and the 3rd thisMonth. Early in a month, a day of the previous
// month can still be thisWeek.
QString recordingTimeGroupKey(const std::optional<QDate> &createdDay, const QDate &today)
{
    if (!createdDay || createdDay->daysTo(today) < 0)
        return QStringLiteral("earlier");
    const QDate week = recordingListWeekStart(*createdDay);
    const QDate nowWeek = recordingListWeekStart(today);
    if (week == nowWeek)
        return QStringLiteral("thisWeek");
    // Calendar weeks, not 7 × 24 hours, so a daylight-saving week still matches.
    if (week == nowWeek.addDays(-7))
        return QStringLiteral("lastWeek");
    if (createdDay->year() == today.year() && createdDay->month() == today.month())
        return QStringLiteral("thisMonth");
    return QStringLiteral("earlier");
}

QList<RecordingTimeGroupRows> groupRecordingMeetingRows(qsizetype count, const QDateTime &now, const QTimeZone &zone,
                                                       const std::function<std::optional<QDate>(qsizetype row)> &createdDay)
{
    // The array order is the output order. Each key must equal one recordingTimeGroupKey returns,
    // since a row whose key matches no group is silently left out.
    std::array<RecordingTimeGroupRows, 4> groups{{{QStringLiteral("thisWeek"), {}},
                                                  {QStringLiteral("lastWeek"), {}},
                                                  {QStringLiteral("thisMonth"), {}},
                                                  {QStringLiteral("earlier"), {}}}};
    // Taken once, so every row is compared with the same day.
    const QDate today = now.toTimeZone(zone).date();
    for (qsizetype row = 0; row < count; ++row) {
        const QString key = recordingTimeGroupKey(createdDay(row), today);
        for (RecordingTimeGroupRows &group : groups) {
            if (group.key == key) {
                group.rows.append(row);
                break;
            }
        }
    }
    QList<RecordingTimeGroupRows> result;
    for (RecordingTimeGroupRows &group : groups) {
        if (!group.rows.isEmpty())
            result.append(std::move(group));
    }
    return result;
}

QList<RecordingTimeGroup> groupRecordingMeetings(const QList<MeetingListItem> &items, const QDateTime &now,
                                                 const QTimeZone &zone,
                                                 const std::function<std::optional<QDate>(const MeetingListItem &)> &createdDay)
{
    const auto dayOf = [&items, &zone, &createdDay](qsizetype row) -> std::optional<QDate> {
        // An empty function tests false, which selects the fallback to the item's own creation
        // time.
        if (createdDay)
            return createdDay(items.at(row));
        if (const auto created = items.at(row).createdDate())
            return created->toTimeZone(zone).date();
        return std::nullopt;
    };
    QList<RecordingTimeGroup> result;
    for (const RecordingTimeGroupRows &group : groupRecordingMeetingRows(items.size(), now, zone, dayOf)) {
        RecordingTimeGroup copied{group.key, {}};
        copied.items.reserve(group.rows.size());
        for (const qsizetype row : group.rows)
            copied.items.append(items.at(row));
        result.append(std::move(copied));
    }
    return result;
}

} // namespace vexo
