#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vexo::gateway {

// Each user's schedules, tasks, briefing and display preference as the schedule service keeps
// them. Schedules and tasks are held in their wire form; times are epoch milliseconds.
struct CalendarUserData
{
    bool prepared = false;
    QList<QJsonObject> schedules;
    QList<QJsonObject> tasks;
    std::optional<QJsonObject> briefing; // {"title", "summaryText", "description", "tips"}
    int firstDayOfWeek = 0;
    bool showLunarCalendar = false;
    int createdCount = 0; // numbers the schedules the user creates
};

class CalendarState
{
public:
    // The user's data, filled with a demo week around now on first use when seeded.
    CalendarUserData &of(const QString &userId, bool seeded);

    // The agenda of [from, to): timed schedules, all-day schedules and tasks that fall in it.
    [[nodiscard]] static QJsonObject agendaBetween(const CalendarUserData &data, qint64 fromMs, qint64 toMs,
                                                   const QString &briefingKey);
    // One summary per local day of the month that has schedules: {"date", "totalCount", "items"},
    // the items a preview of the day's first two schedules.
    [[nodiscard]] static QJsonArray monthView(const CalendarUserData &data, int year, int month);
    // {"yyyy-MM-dd": true} for every local day of the year that has a schedule.
    [[nodiscard]] static QJsonObject yearView(const CalendarUserData &data, int year);
    [[nodiscard]] static std::optional<QJsonObject> schedule(const CalendarUserData &data, const QString &scheduleId);

    // A realistic week around now: overlapping meetings, an all-day and a multi-day event, a
    // repeating stand-up, tasks and a briefing.
    static void seedDemoWeek(CalendarUserData &data, const QDateTime &now);

private:
    QHash<QString, CalendarUserData> m_users;
};

} // namespace vexo::gateway
