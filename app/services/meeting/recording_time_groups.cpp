#include "services/meeting/recording_time_groups.h"

#include "services/meeting/recording_list_time.h"

#include <array>

namespace vexo {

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

QList<RecordingTimeGroup> groupRecordingMeetings(const QList<MeetingListItem> &items, const QDateTime &now,
                                                 const QTimeZone &zone,
                                                 const std::function<std::optional<QDate>(const MeetingListItem &)> &createdDay)
{
    std::array<RecordingTimeGroup, 4> groups{{{QStringLiteral("thisWeek"), {}},
                                              {QStringLiteral("lastWeek"), {}},
                                              {QStringLiteral("thisMonth"), {}},
                                              {QStringLiteral("earlier"), {}}}};
    const QDate today = now.toTimeZone(zone).date();
    for (const MeetingListItem &item : items) {
        std::optional<QDate> day;
        if (createdDay) {
            day = createdDay(item);
        } else if (const auto created = item.createdDate()) {
            day = created->toTimeZone(zone).date();
        }
        const QString key = recordingTimeGroupKey(day, today);
        for (RecordingTimeGroup &group : groups) {
            if (group.key == key) {
                group.items.append(item);
                break;
            }
        }
    }
    QList<RecordingTimeGroup> result;
    for (RecordingTimeGroup &group : groups) {
        if (!group.items.isEmpty())
            result.append(std::move(group));
    }
    return result;
}

} // namespace vexo
