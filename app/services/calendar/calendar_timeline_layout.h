#pragma once

#include "models/calendar_event_state.h"
#include "models/calendar_models.h"

#include <QDateTime>

#include <optional>
#include <QList>
#include <QRectF>
#include <QString>

namespace vexo {

// The hour scale shared by the day timeline and the week grid: one pixel per minute, the 00:00
// line at 12 and the 24:00 line at 1452. Only the bottom inset and the label gap follow the theme.
struct CalendarTimelineHourGrid
{
    static constexpr double hourHeight = 60;
    static constexpr double topInset = 12;
    static constexpr double endLineY = 1452;
    // Day view: the time-label column and the start of its event area.
    static constexpr double dayLabelColumnWidth = 48;
    static constexpr double dayEventAreaStart = 58;
    static constexpr double dayMinimumBlockHeight = 34;
    static constexpr double weekMinimumBlockHeight = 28;
    static constexpr double dayCurrentAnchorHeight = 16;
    static constexpr double weekCurrentStripHeight = 8;

    [[nodiscard]] static constexpr double lineY(int hour) { return topInset + hourHeight * hour; }
    [[nodiscard]] static constexpr double contentHeight(double bottomInset) { return endLineY + bottomInset; }
    [[nodiscard]] static double timeLabelWidthForGridStart(double gridStart, double labelGap);
};

enum class CalendarDayLayout { timeline };
// `short` and `long` are C++ keywords; their text forms keep the plain names.
enum class CalendarTimelineCardLayout { short_, standard, long_ };

[[nodiscard]] QString calendarDayLayoutName(CalendarDayLayout layout);
[[nodiscard]] QString calendarTimelineCardLayoutName(CalendarTimelineCardLayout layout);

// One segment with its lane and the lane count of its cluster; made only by the layout below.
struct CalendarTimelineDaySegmentPlacement
{
    CalendarScheduleDaySegment segment;
    int lane = 0;
    int laneCount = 1;
};

// Overlapping segments side by side: one placement per segment, cluster by cluster in sorted
// order (start, end, then scheduleId); a segment that starts when the others end opens a new cluster.
[[nodiscard]] QList<CalendarTimelineDaySegmentPlacement> layoutCalendarTimelineDaySegments(
    QList<CalendarScheduleDaySegment> segments);

// Whole minutes from start to end (truncated, at least 0) and the local minute of the day.
[[nodiscard]] qint64 calendarWholeMinutes(const QDateTime &start, const QDateTime &end);
// Whole minutes between the local clock readings of start and end (truncated, at least 0): the
// distance between their lines on the grid, which differs from the elapsed time by the clock
// change on a 23- or 25-hour day.
[[nodiscard]] qint64 calendarWallClockMinutes(const QDateTime &start, const QDateTime &end);
[[nodiscard]] int calendarMinuteOfDay(const QDateTime &time);

// The pixel height of a block, from the wall clock so it ends on its end time's line; never
// reaches below the 24:00 line (except its 1-pixel floor).
[[nodiscard]] double calendarTimelineSegmentBlockHeight(const QDateTime &start, const QDateTime &end,
                                                        double minimumHeight);
[[nodiscard]] CalendarTimelineCardLayout calendarTimelineCardLayoutFor(const QDateTime &start, const QDateTime &end);

// HH:mm on the 24-hour clock, and a segment's "start–end" with "24:00" for an end that continues
// into the next day.
[[nodiscard]] QString calendarTimelineTimeText(const QDateTime &time);
[[nodiscard]] QString calendarTimelineSegmentEndText(const CalendarScheduleDaySegment &segment);
[[nodiscard]] QString calendarTimelineRangeText(const CalendarScheduleDaySegment &segment);
[[nodiscard]] QString calendarTimelineHourLabel(int hour);

// What a day shows: the daily list's schedules for the all-day strip, and the schedule list's
// timed ones (not isDaily) on the grid, sorted by start.
[[nodiscard]] QList<CalendarSchedule> calendarDayAllDaySchedules(const CalendarAgenda &agenda, const QDateTime &day);
[[nodiscard]] QList<CalendarSchedule> calendarDayTimedSchedules(const CalendarAgenda &agenda, const QDateTime &day);
[[nodiscard]] QList<CalendarScheduleDaySegment> calendarDaySegments(const QList<CalendarSchedule> &schedules,
                                                                    const QDateTime &day);
[[nodiscard]] bool calendarSameDate(const QDateTime &a, const QDateTime &b);

// Starting scroll offsets: the day view opens 1.5 h above now (today), above the earliest
// schedule, or at 07:30; the week grid 1.5 h above now in the current week, else at 540.
[[nodiscard]] double calendarTimelineInitialOffset(const QDateTime &now, const QList<CalendarSchedule> &schedules,
                                                   const QDateTime &day);
[[nodiscard]] double multiDayInitialOffset(const QList<QDateTime> &days, const QDateTime &now);

// The day view's block of a placement in a timeline of the given width (left-to-right).
[[nodiscard]] QRectF calendarDayTimelineBlockRect(const CalendarTimelineDaySegmentPlacement &placement,
                                                  double timelineWidth, double gap);
// Tops of the current-time strips, limited to the grid.
[[nodiscard]] double calendarDayCurrentAnchorTop(const QDateTime &now);
// The hour whose label the day view's current-time label would touch, given how far an hour label
// sits above its line and the labels' height; that hour label gives way. None when they stay apart.
[[nodiscard]] std::optional<int> calendarDayHourLabelUnderCurrentTime(const QDateTime &now, double hourLabelAboveLine,
                                                                      double labelHeight);
[[nodiscard]] double multiDayCurrentStripTop(const QDateTime &now);

// The seven-column grid inside a view of width W (margins 12 at each side).
struct MultiDayGridGeometry
{
    static constexpr double outerMargin = 12;
    static constexpr double labelColumnWidth = 48;
    static constexpr double dayGap = 4;
    static constexpr double blockInset = 2;
    static constexpr double blockRadius = 4;

    double columnWidth = 1;

    [[nodiscard]] static MultiDayGridGeometry forViewWidth(double viewWidth);
    [[nodiscard]] double gridWidth() const { return 7 * columnWidth + labelColumnWidth + 7 * dayGap; }
    [[nodiscard]] double columnStart(int column) const
    {
        return labelColumnWidth + dayGap + column * (columnWidth + dayGap);
    }
};

// One block of one day of the week grid.
struct MultiDayPlacement
{
    CalendarSchedule schedule;
    int lane = 0;
    int laneCount = 1;
    QDateTime start;
    QDateTime end;
    bool startsBeforeDay = false;
    bool endsAfterDay = false;

    [[nodiscard]] CalendarScheduleDaySegment segment() const
    {
        return {schedule, start, end, startsBeforeDay, endsAfterDay};
    }
};

// Per shown day (same order as days): its placements, laid out by itself, and its all-day schedules.
[[nodiscard]] QList<QList<MultiDayPlacement>> multiDayPlacementsByDay(const QList<QDateTime> &days,
                                                                      const CalendarAgenda &agenda);
[[nodiscard]] QList<QList<CalendarSchedule>> multiDayAllDaySchedulesByDay(const QList<QDateTime> &days,
                                                                          const CalendarAgenda &agenda);
[[nodiscard]] QRectF multiDayBlockRect(const MultiDayGridGeometry &grid, int column, const MultiDayPlacement &placement,
                                       double laneGap);

// The week all-day strip: 0 without any all-day schedule, else its rows of 36 with gaps and the
// half-pixel bottom rule.
inline constexpr double kCalendarWeekAllDayChipHeight = 36;
[[nodiscard]] double calendarWeekAllDayStripHeight(const QList<QList<CalendarSchedule>> &schedulesByDay,
                                                   double itemGap);

// Which lines a timed card shows at an available height H.
struct CalendarTimelineCardLines
{
    bool meta = false;
    bool attendees = false;
    bool description = false;
};
[[nodiscard]] CalendarTimelineCardLines calendarTimelineCardLines(CalendarTimelineCardLayout layout,
                                                                  double availableHeight, bool hasMeta,
                                                                  bool hasAttendees, bool hasDescription);

// The attendees and location lines of cards.
[[nodiscard]] QString calendarScheduleAttendeesLine(const CalendarSchedule &schedule);
[[nodiscard]] QString calendarScheduleLocationLine(const CalendarSchedule &schedule);

} // namespace vexo
