/*
 * Holds each user's schedules, tasks and briefing as JSON objects and answers agenda, month and
 * year queries from them. CalendarState::of hands out a user's data and, on first access, may fill
 * it with a demo week laid around the current day. The views take that data and scan all schedules
 * on each call, so they need no index to keep in step. Times are epoch milliseconds, schedule ends
 * are exclusive, and days are those of the local time zone.
 */
#include "tools/gateway/calendar_state.h"

#include <QMap>
#include <QTime>

#include <algorithm>

namespace vexo::gateway {

namespace {

// Reads the hour as local wall-clock time, so 9:30 shows as 9:30 in whatever zone the program
// runs.
qint64 demoMsAt(const QDate &day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

// JSON numbers are doubles, which hold millisecond timestamps exactly. A missing key reads as 0.
qint64 calendarStartMs(const QJsonObject &o) { return qint64(o.value(QStringLiteral("startTime")).toDouble()); }
qint64 calendarEndMs(const QJsonObject &o) { return qint64(o.value(QStringLiteral("endTime")).toDouble()); }

QJsonObject demoLocation(const QString &name, const QString &address, double longitude, double latitude)
{
    return {{"name", name}, {"location", address}, {"longitude", longitude}, {"latitude", latitude}};
}

// seedDemoWeek fills this by position and drops trailing members that keep their defaults, so
// reordering or inserting a member shifts the values in its list.
struct DemoScheduleEntry
{
    QString id;
    QString title;
    qint64 start;
    qint64 end;
    bool allDay = false;
    int type = 1;
    QString participant;
    QString remark;
    std::optional<QJsonObject> place;
    QString ruleId;
    bool repeat = false;
    int tag = 0;
    QString aiSuggestion;
};

QJsonObject demoScheduleJson(const DemoScheduleEntry &e)
{
    // Several fields are derived: demo-lunch without a rule id gets rule-demo-lunch, timed entries
    // have a reminder while all-day ones have none, and tag 2 marks a conflict.
    QJsonObject o{{"scheduleId", e.id},
                  {"scheduleRuleId", e.ruleId.isEmpty() ? QStringLiteral("rule-") + e.id : e.ruleId},
                  {"title", e.title},
                  {"type", e.type},
                  {"startTime", double(e.start)},
                  {"endTime", double(e.end)},
                  {"status", 0},
                  {"tag", e.tag},
                  {"icon", ""},
                  {"isDaily", e.allDay},
                  {"isRemind", !e.allDay},
                  {"remindTime", 10},
                  {"remindUnit", "MM"},
                  {"isRepeat", e.repeat},
                  {"isCreateAiSuggestion", !e.aiSuggestion.isEmpty()},
                  {"aiSuggestion", e.aiSuggestion},
                  {"participant", e.participant},
                  {"remark", e.remark},
                  {"isSysSync", false},
                  {"isReadOnly", false},
                  {"hasConflict", e.tag == 2}};
    // The repeat keys are present on repeating entries alone, as locationInfo is on entries with a
    // place.
    if (e.repeat) {
        o.insert("repeatTime", QJsonArray{"1"});
        o.insert("repeatUnit", "D");
    }
    if (e.place)
        o.insert("locationInfo", *e.place);
    return o;
}

QString calendarDayKey(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The local days a schedule covers (its end is exclusive).
QList<QDate> calendarDaysOf(const QJsonObject &schedule)
{
    const QDate first = QDateTime::fromMSecsSinceEpoch(calendarStartMs(schedule)).date();
    // Stepping back one millisecond keeps a day that ends at midnight from spilling into the next:
    // day 2 00:00 to day 3 00:00 covers day 2 only, while 20:00 to 02:00 covers two days. The
    // maximum gives an empty or reversed span its start day.
    const qint64 end = std::max(calendarEndMs(schedule) - 1, calendarStartMs(schedule));
    const QDate last = QDateTime::fromMSecsSinceEpoch(end).date();
    QList<QDate> days;
    // The cap bounds the work for a very long span; days past the 400th are dropped.
    for (QDate d = first; d <= last && days.size() < 400; d = d.addDays(1))
        days.append(d);
    return days;
}

} // namespace

CalendarUserData &CalendarState::of(const QString &userId, bool seeded)
{
    CalendarUserData &data = m_users[userId];
    if (!data.prepared) {
        // Set whether or not demo data is wanted, so the first call decides: a later call with
        // seeded true adds nothing, and schedules the user has deleted do not come back.
        data.prepared = true;
        if (seeded)
            seedDemoWeek(data, QDateTime::currentDateTime());
    }
    return data;
}

QJsonObject CalendarState::agendaBetween(const CalendarUserData &data, qint64 fromMs, qint64 toMs,
                                         const QString &briefingKey)
{
    QList<QJsonObject> timed;
    QList<QJsonObject> allDay;
    for (const QJsonObject &s : data.schedules) {
        // Any overlap with the range counts, so a release from 20:00 to 02:00 appears on both
        // days. One that ends exactly at fromMs or starts at toMs is left out.
        if (!(calendarStartMs(s) < toMs && calendarEndMs(s) > fromMs))
            continue;
        (s.value(QStringLiteral("isDaily")).toBool() ? allDay : timed).append(s);
    }
    const auto byStart = [](const QJsonObject &a, const QJsonObject &b) { return calendarStartMs(a) < calendarStartMs(b); };
    // A stable sort keeps schedules with equal starts in their stored order, so repeated queries
    // agree.
    std::stable_sort(timed.begin(), timed.end(), byStart);
    std::stable_sort(allDay.begin(), allDay.end(), byStart);
    QJsonArray scheduleList;
    for (const QJsonObject &s : timed)
        scheduleList.append(s);
    QJsonArray dailyScheduleList;
    for (const QJsonObject &s : allDay)
        dailyScheduleList.append(s);
    QJsonArray taskList;
    for (const QJsonObject &t : data.tasks) {
        const qint64 due = qint64(t.value(QStringLiteral("endTime")).toDouble());
        // A task has just a due time. One due exactly at toMs belongs to the next range, so
        // adjoining ranges never list it twice.
        if (due >= fromMs && due < toMs)
            taskList.append(t);
    }
    QJsonObject agenda{{"scheduleList", scheduleList}, {"dailyScheduleList", dailyScheduleList}, {"taskList", taskList}};
    // The briefing is attached whatever the range, under the key the caller names, and the key is
    // absent when there is none.
    if (data.briefing)
        agenda.insert(briefingKey, *data.briefing);
    return agenda;
}

QJsonArray CalendarState::monthView(const CalendarUserData &data, int year, int month)
{
    // The sorted map yields the days in date order, and days without schedules do not appear.
    QMap<QDate, QJsonArray> byDay;
    for (const QJsonObject &s : data.schedules) {
        for (const QDate &day : calendarDaysOf(s)) {
            // Tested per day, so a trip running across a month's edge counts on just those of its
            // days that fall inside.
            if (day.year() == year && day.month() == month)
                byDay[day].append(QJsonObject{{"scheduleId", s.value("scheduleId")}, {"title", s.value("title")}});
        }
    }
    // A day carries a preview of its first schedules and the count of all of them.
    constexpr int kPreviewItems = 2;
    QJsonArray days;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        QJsonArray preview;
        // Three schedules on a day give totalCount 3 and two preview items, taken in stored order
        // and not by start time.
        for (int i = 0; i < it.value().size() && i < kPreviewItems; ++i)
            preview.append(it.value().at(i));
        days.append(QJsonObject{{"date", calendarDayKey(it.key())}, {"totalCount", it.value().size()}, {"items", preview}});
    }
    return days;
}

QJsonObject CalendarState::yearView(const CalendarUserData &data, int year)
{
    QJsonObject busy;
    for (const QJsonObject &s : data.schedules) {
        for (const QDate &day : calendarDaysOf(s)) {
            if (day.year() == year)
                busy.insert(calendarDayKey(day), true);
        }
    }
    return busy;
}

std::optional<QJsonObject> CalendarState::schedule(const CalendarUserData &data, const QString &scheduleId)
{
    for (const QJsonObject &s : data.schedules) {
        // The match is returned as a copy, so changing it does not alter the stored schedule.
        if (s.value(QStringLiteral("scheduleId")).toString() == scheduleId)
            return s;
    }
    return std::nullopt;
}

void CalendarState::seedDemoWeek(CalendarUserData &data, const QDateTime &now)
{
    const QDate today = now.date();
    const auto day = [&](int offset) { return today.addDays(offset); };
    const QJsonObject office = demoLocation(QStringLiteral("总部 12 楼会议室"), QStringLiteral("上海市浦东新区世纪大道 100 号"),
                                        121.5065, 31.2397);
    // Dates are offsets from today, so the week is current whenever it is seeded. The weekly
    // meeting (9:30 to 10:30) and design review (10:00 to 11:00) overlap on purpose, and both
    // carry tag 2.
    QList<DemoScheduleEntry> entries{
        {"demo-review", "季度复盘", demoMsAt(day(-1), 16, 0), demoMsAt(day(-1), 17, 0), false, 1, "王敏, 李雷", "带上季度数据", office},
        {"demo-weekly", "产品周会", demoMsAt(day(0), 9, 30), demoMsAt(day(0), 10, 30), false, 1, "产品组", "", office, {}, false,
         2, "与设计评审时间重叠，建议提前结束"},
        {"demo-design", "设计评审", demoMsAt(day(0), 10, 0), demoMsAt(day(0), 11, 0), false, 1, "设计组", "新版日历交互", {}, {},
         false, 2},
        {"demo-client", "客户电话：年度合同", demoMsAt(day(0), 14, 0), demoMsAt(day(0), 15, 30), false, 1, "张总", "确认报价"},
        {"demo-one-on-one", "1:1 与王敏", demoMsAt(day(1), 11, 0), demoMsAt(day(1), 12, 0), false, 1, "王敏"},
        {"demo-lunch", "午餐交流会", demoMsAt(day(1), 11, 30), demoMsAt(day(1), 12, 30), false, 1, "市场部", "", {}, {}, false, 2},
        {"demo-offsite", "团队建设日", demoMsAt(day(2), 0, 0), demoMsAt(day(3), 0, 0), true, 2, "全员", "地点另行通知"},
        {"demo-trip", "上海出差", demoMsAt(day(-1), 0, 0), demoMsAt(day(2), 0, 0), true, 2, "", "住宿已预订"},
        {"demo-release", "夜间版本发布", demoMsAt(day(3), 20, 0), demoMsAt(day(4), 2, 0), false, 1, "研发组", "发布窗口"},
    };
    // The stand-up repeats on each workday of the four weeks around now.
    for (int offset = -14; offset <= 14; ++offset) {
        const QDate d = day(offset);
        // Qt numbers Monday 1 to Sunday 7, so this skips the weekend.
        if (d.dayOfWeek() > 5)
            continue;
        // The date in the id keeps each occurrence unique for schedule(), while the shared rule id
        // below ties them into one series.
        DemoScheduleEntry standup{QStringLiteral("demo-standup-") + calendarDayKey(d), "每日站会", demoMsAt(d, 9, 0), demoMsAt(d, 9, 15), false, 1,
                      "研发组"};
        standup.ruleId = QStringLiteral("rule-demo-standup");
        standup.repeat = true;
        entries.append(standup);
    }
    for (const DemoScheduleEntry &e : entries) {
        QJsonObject schedule = demoScheduleJson(e);
        // Yesterday's review was recorded: its schedule links the demo meeting of the same name.
        if (e.id == QLatin1String("demo-review"))
            schedule.insert("meetingSyncVal", QJsonObject{{"meetingId", "demo-m-099"}, {"meetingTitle", e.title}});
        data.schedules.append(schedule);
    }
    data.tasks = {
        QJsonObject{{"taskId", "demo-task-report"}, {"title", "提交周报"}, {"endTime", double(demoMsAt(day(1), 18, 0))},
                    {"status", 0}, {"isRemind", true}, {"remindTime", 30}, {"remindUnit", "MM"}},
        QJsonObject{{"taskId", "demo-task-contract"}, {"title", "审阅合同草案"}, {"endTime", double(demoMsAt(day(3), 12, 0))},
                    {"status", 0}, {"isRemind", false}},
    };
    // Fixed text, not computed: the four are today's three timed entries plus the workday
    // stand-up, so a change to today's entries needs a matching edit here.
    data.briefing = QJsonObject{{"title", "今天有 4 个日程"},
                                {"summaryText", "上午两场会议时间重叠，下午有客户电话。"},
                                {"description", "建议把设计评审推迟半小时。"},
                                {"tips", "记得准备合同报价"}};
}

} // namespace vexo::gateway
