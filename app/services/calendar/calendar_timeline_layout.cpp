/*
 * Computes where calendar entries go on the day and multi-day timelines, and the texts and line
 * choices of their cards. An agenda is filtered by day, cut into day segments, given lanes by
 * layoutCalendarTimelineDaySegments and then turned into rectangles. Vertical positions use one
 * unit per minute of local time below the grid's top inset, so the functions for blocks, the
 * current-time strip and scrolling have to keep that scale. The functions share no mutable state;
 * the current time is passed in.
 */
#include "services/calendar/calendar_timeline_layout.h"

#include <QStringList>

#include <algorithm>

namespace vexo {

namespace {

using Grid = CalendarTimelineHourGrid;

// The later of end and start: a segment of zero length still counts from its start.
QDateTime effectiveEnd(const CalendarScheduleDaySegment &segment)
{
    return std::max(segment.end, segment.start);
}

// Orders by start, then end, then id, so that lanes don't depend on the order in which the agenda
// lists its entries. With equal starts, the shorter segment comes first and gets the lower lane.
bool segmentBefore(const CalendarScheduleDaySegment &a, const CalendarScheduleDaySegment &b)
{
    if (a.start != b.start)
        return a.start < b.start;
    if (a.end != b.end)
        return a.end < b.end;
    return a.schedule.scheduleId.compare(b.schedule.scheduleId, Qt::CaseSensitive) < 0;
}

// Gives each segment the first lane that is free at its start and opens a new lane when none is.
// The cluster must be sorted by start. For 9:00–10:00, 9:30–11:00 and 10:00–10:30 the lanes are 0,
// 1 and 0, with a lane count of 2.
void closeCluster(const QList<CalendarScheduleDaySegment> &cluster, QList<CalendarTimelineDaySegmentPlacement> &out)
{
    if (cluster.isEmpty())
        return;
    QList<QDateTime> laneEnds;
    QList<int> lanes;
    lanes.reserve(cluster.size());
    for (const CalendarScheduleDaySegment &segment : cluster) {
        int lane = -1;
        for (int i = 0; i < laneEnds.size(); ++i) {
            // Equality counts as free: a segment that starts just when another ends can follow it
            // in the same lane.
            if (laneEnds[i] <= segment.start) {
                lane = i;
                break;
            }
        }
        if (lane < 0) {
            lane = int(laneEnds.size());
            laneEnds.append(effectiveEnd(segment));
        } else {
            laneEnds[lane] = effectiveEnd(segment);
        }
        lanes.append(lane);
    }
    const int laneCount = std::max(1, int(laneEnds.size()));
    // Placements are written only now because each one carries the lane count of the whole
    // cluster, known once the last segment has its lane.
    for (int i = 0; i < cluster.size(); ++i)
        out.append({cluster[i], lanes[i], laneCount});
}

// Seconds are dropped: 13:45:30 gives 13.75.
double hourFraction(const QDateTime &time)
{
    const QTime t = time.toLocalTime().time();
    return t.hour() + t.minute() / 60.0;
}

} // namespace

double CalendarTimelineHourGrid::timeLabelWidthForGridStart(double gridStart, double labelGap)
{
    return std::max(0.0, gridStart - labelGap);
}

QString calendarDayLayoutName(CalendarDayLayout)
{
    return QStringLiteral("CalendarDayLayout.timeline");
}

QString calendarTimelineCardLayoutName(CalendarTimelineCardLayout layout)
{
    switch (layout) {
    case CalendarTimelineCardLayout::short_:
        return QStringLiteral("CalendarTimelineCardLayout.short");
    case CalendarTimelineCardLayout::standard:
        return QStringLiteral("CalendarTimelineCardLayout.standard");
    case CalendarTimelineCardLayout::long_:
        return QStringLiteral("CalendarTimelineCardLayout.long");
    }
    return {};
}

// Splits the sorted segments into clusters that overlap directly or through a chain, so a crowded
// morning does not narrow the blocks of a free afternoon. Each cluster gets its own lane count
// from closeCluster.
QList<CalendarTimelineDaySegmentPlacement> layoutCalendarTimelineDaySegments(QList<CalendarScheduleDaySegment> segments)
{
    std::stable_sort(segments.begin(), segments.end(), segmentBefore);
    QList<CalendarTimelineDaySegmentPlacement> placements;
    placements.reserve(segments.size());
    QList<CalendarScheduleDaySegment> cluster;
    QDateTime clusterEnd;
    for (const CalendarScheduleDaySegment &segment : segments) {
        // clusterEnd means nothing while the cluster is empty, hence the test in this order.
        if (!cluster.isEmpty() && segment.start >= clusterEnd) {
            closeCluster(cluster, placements);
            cluster.clear();
        }
        const QDateTime end = effectiveEnd(segment);
        // Takes the maximum because an earlier segment may outlast later ones: after 9:00–12:00
        // and 9:30–10:00 the end stays at 12:00, so 11:00–11:30 still joins the cluster.
        clusterEnd = cluster.isEmpty() ? end : std::max(clusterEnd, end);
        cluster.append(segment);
    }
    // The loop closes a cluster only when a later segment starts a new one, so the last is closed
    // here; with no segments this does nothing.
    closeCluster(cluster, placements);
    return placements;
}

// Elapsed time, rounded down: 90 seconds give 1, and an end before the start gives 0.
qint64 calendarWholeMinutes(const QDateTime &start, const QDateTime &end)
{
    return std::max<qint64>(0, start.msecsTo(end) / 60'000);
}

// Measures the distance between the two clock readings, not the time elapsed, so that heights
// match positions taken from the minute of the day. When clocks jump from 2:00 to 3:00, 1:00 to
// 4:00 gives 180 here and 120 in calendarWholeMinutes. Across midnight the day difference makes up
// for the negative time difference: 23:30 to 0:15 is 1440 - 1395 = 45.
qint64 calendarWallClockMinutes(const QDateTime &start, const QDateTime &end)
{
    const QDateTime from = start.toLocalTime();
    const QDateTime to = end.toLocalTime();
    const qint64 ms = from.date().daysTo(to.date()) * 86'400'000 + from.time().msecsTo(to.time());
    return std::max<qint64>(0, ms / 60'000);
}

int calendarMinuteOfDay(const QDateTime &time)
{
    const QTime t = time.toLocalTime().time();
    return t.hour() * 60 + t.minute();
}

// A segment of up to 30 minutes counts as 30, a longer one as at least minimumHeight; 2 is then
// taken off, which leaves a space of 1 above and below the block. Ten minutes thus give 28, or
// less near the end of the day.
double calendarTimelineSegmentBlockHeight(const QDateTime &start, const QDateTime &end, double minimumHeight)
{
    const double minutes = double(calendarWallClockMinutes(start, end));
    const double base = minutes > 30 ? minimumHeight : 0;
    const double h = std::max({base, 30.0, minutes});
    // The space from the block's top, 1 below its minute, down to 1 above the end line.
    const double room = std::max(0.0, Grid::endLineY - (Grid::topInset + calendarMinuteOfDay(start) + 1) - 1);
    return std::max(1.0, std::min(room, h - 2));
}

// Both limits belong to the smaller layout: 30 minutes is short, 31 and 60 are standard, 61 is
// long. This uses elapsed minutes, whereas the block's height uses clock minutes.
CalendarTimelineCardLayout calendarTimelineCardLayoutFor(const QDateTime &start, const QDateTime &end)
{
    const qint64 minutes = calendarWholeMinutes(start, end);
    if (minutes <= 30)
        return CalendarTimelineCardLayout::short_;
    if (minutes <= 60)
        return CalendarTimelineCardLayout::standard;
    return CalendarTimelineCardLayout::long_;
}

QString calendarTimelineTimeText(const QDateTime &time)
{
    const QTime t = time.toLocalTime().time();
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString calendarTimelineSegmentEndText(const CalendarScheduleDaySegment &segment)
{
    const QDateTime end = segment.end.toLocalTime();
    // An end at the following midnight closes this day, so it reads 24:00; as 00:00 it would seem
    // to come before the start.
    if (segment.endsAfterDay && end.time() == QTime(0, 0) && end.date() > segment.start.toLocalTime().date())
        return QStringLiteral("24:00");
    return calendarTimelineTimeText(end);
}

QString calendarTimelineRangeText(const CalendarScheduleDaySegment &segment)
{
    return calendarTimelineTimeText(segment.start) + QChar(0x2013) + calendarTimelineSegmentEndText(segment);
}

QString calendarTimelineHourLabel(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

// Keeps the agenda's order, while the timed list below is sorted by start.
QList<CalendarSchedule> calendarDayAllDaySchedules(const CalendarAgenda &agenda, const QDateTime &day)
{
    QList<CalendarSchedule> out;
    for (const CalendarSchedule &schedule : agenda.dailyScheduleList) {
        if (scheduleOverlapsDay(schedule, day))
            out.append(schedule);
    }
    return out;
}

QList<CalendarSchedule> calendarDayTimedSchedules(const CalendarAgenda &agenda, const QDateTime &day)
{
    QList<CalendarSchedule> out;
    for (const CalendarSchedule &schedule : agenda.scheduleList) {
        if (!schedule.isDaily && scheduleOverlapsDay(schedule, day))
            out.append(schedule);
    }
    // The stable sort leaves entries with the same start in the agenda's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const CalendarSchedule &a, const CalendarSchedule &b) { return a.startTime < b.startTime; });
    return out;
}

QList<CalendarScheduleDaySegment> calendarDaySegments(const QList<CalendarSchedule> &schedules, const QDateTime &day)
{
    QList<CalendarScheduleDaySegment> out;
    for (const CalendarSchedule &schedule : schedules) {
        if (schedule.isDaily)
            continue;
        // No segment means that the schedule has no part on this day, and it is left out.
        if (auto segment = scheduleDaySegment(schedule, day))
            out.append(*segment);
    }
    return out;
}

// Both are converted to local time first, since two times in different zones can show different
// dates yet fall on the same local day.
bool calendarSameDate(const QDateTime &a, const QDateTime &b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

// Scrolls to 1.5 hours before the point of interest: the current time today, else the day's first
// segment, else 9:00. 14:30 gives (14.5 - 1.5) * 60 = 780, an empty day 450, and 0:45 is held at
// 0.
double calendarTimelineInitialOffset(const QDateTime &now, const QList<CalendarSchedule> &schedules,
                                     const QDateTime &day)
{
    double hour = 9;
    if (calendarSameDate(day, now)) {
        hour = hourFraction(now);
    } else {
        const QList<CalendarScheduleDaySegment> segments = calendarDaySegments(schedules, day);
        if (!segments.isEmpty()) {
            // Starts above any possible start, so that the first segment always replaces it.
            hour = 24;
            for (const CalendarScheduleDaySegment &segment : segments)
                hour = std::min(hour, hourFraction(segment.start));
        }
    }
    return std::max(0.0, (hour - 1.5) * 60);
}

double multiDayInitialOffset(const QList<QDateTime> &days, const QDateTime &now)
{
    const bool showsToday = std::any_of(days.begin(), days.end(),
                                        [&](const QDateTime &day) { return calendarSameDate(day, now); });
    // Without today in view the offset is a fixed 540, with no 1.5-hour lead taken off; an empty
    // list of days ends here too.
    return showsToday ? std::max(0.0, (hourFraction(now) - 1.5) * 60) : 540.0;
}

QRectF calendarDayTimelineBlockRect(const CalendarTimelineDaySegmentPlacement &placement, double timelineWidth,
                                    double gap)
{
    const double w = std::max(0.0, timelineWidth - Grid::dayEventAreaStart);
    const int n = std::max(1, placement.laneCount);
    // Takes off a gap at both outer edges and one between neighbouring lanes. With w 310, gap 10
    // and two lanes each is (310 - 20 - 10) / 2 = 140 wide, and they start 10 and 160 into the
    // event area.
    const double laneWidth = std::max(0.0, (w - 2 * gap - (n - 1) * gap) / n);
    const int lane = std::clamp(placement.lane, 0, n - 1);
    const double top = Grid::topInset + calendarMinuteOfDay(placement.segment.start) + 1;
    // The height function returns at least 1 even where no room is left, so the block is capped
    // again at the end line.
    const double height = std::min(std::max(0.0, Grid::endLineY - top),
                                   calendarTimelineSegmentBlockHeight(placement.segment.start, placement.segment.end,
                                                                      Grid::dayMinimumBlockHeight));
    return {gap + Grid::dayEventAreaStart + lane * (gap + laneWidth), top, laneWidth, height};
}

// The strip begins 8 above the current minute and is held between 0 and the last place where it
// still fits above the end line.
double calendarDayCurrentAnchorTop(const QDateTime &now)
{
    return std::clamp(Grid::topInset + calendarMinuteOfDay(now) - 8, 0.0, Grid::endLineY - Grid::dayCurrentAnchorHeight);
}

// Finds the hour label that the current-time label would cover, so that a caller can treat it
// apart; none when it falls between labels. If several overlap, the earliest hour is returned.
std::optional<int> calendarDayHourLabelUnderCurrentTime(const QDateTime &now, double hourLabelAboveLine, double labelHeight)
{
    // The current-time label is centred on its line, in the middle of its strip.
    const double middle = calendarDayCurrentAnchorTop(now) + Grid::dayCurrentAnchorHeight / 2;
    const double top = middle - labelHeight / 2;
    const double bottom = middle + labelHeight / 2;
    for (int hour = 0; hour <= 24; ++hour) {
        // The last label sits above the grid's end line, the others straddle theirs.
        const double labelTop = hour < 24 ? Grid::lineY(hour) - hourLabelAboveLine : Grid::lineY(hour) - labelHeight;
        // Strict comparisons: labels that merely touch do not overlap.
        if (labelTop < bottom && top < labelTop + labelHeight)
            return hour;
    }
    return std::nullopt;
}

// Needs only a lower stop, since the minute of the day is never negative.
double multiDayCurrentStripTop(const QDateTime &now)
{
    return std::min(Grid::topInset + calendarMinuteOfDay(now), Grid::endLineY - Grid::weekCurrentStripHeight);
}

MultiDayGridGeometry MultiDayGridGeometry::forViewWidth(double viewWidth)
{
    const double usable = std::max(0.0, viewWidth - 2 * outerMargin);
    // Seven columns with seven gaps, as each column has one of its own. In a view too narrow for
    // them the width stays at 1 and never reaches zero or less.
    return {std::max(1.0, (usable - labelColumnWidth - dayGap * 7) / 7)};
}

// The outer list matches days by index, so a day without entries still adds an empty list. Lanes
// are worked out for each day alone: a schedule that spans two days may sit in lane 0 on one and
// lane 1 on the next.
QList<QList<MultiDayPlacement>> multiDayPlacementsByDay(const QList<QDateTime> &days, const CalendarAgenda &agenda)
{
    QList<CalendarSchedule> timed;
    for (const CalendarSchedule &schedule : agenda.scheduleList) {
        if (!schedule.isDaily)
            timed.append(schedule);
    }
    QList<QList<MultiDayPlacement>> byDay;
    byDay.reserve(days.size());
    for (const QDateTime &day : days) {
        QList<MultiDayPlacement> placements;
        for (const CalendarTimelineDaySegmentPlacement &p :
             layoutCalendarTimelineDaySegments(calendarDaySegments(timed, day))) {
            placements.append({p.segment.schedule, p.lane, p.laneCount, p.segment.start, p.segment.end,
                               p.segment.startsBeforeDay, p.segment.endsAfterDay});
        }
        byDay.append(placements);
    }
    return byDay;
}

QList<QList<CalendarSchedule>> multiDayAllDaySchedulesByDay(const QList<QDateTime> &days, const CalendarAgenda &agenda)
{
    QList<QList<CalendarSchedule>> byDay;
    byDay.reserve(days.size());
    for (const QDateTime &day : days)
        byDay.append(calendarDayAllDaySchedules(agenda, day));
    return byDay;
}

// Like the day view's rectangle, but the outer margin is the column's blockInset and separate from
// laneGap. With 94 between the insets, a laneGap of 2 and three lanes, each is (94 - 4) / 3 = 30
// wide, at 0, 32 and 64.
QRectF multiDayBlockRect(const MultiDayGridGeometry &grid, int column, const MultiDayPlacement &placement,
                         double laneGap)
{
    const int n = std::max(1, placement.laneCount);
    const double laneWidth =
        std::max(0.0, (grid.columnWidth - 2 * MultiDayGridGeometry::blockInset - (n - 1) * laneGap) / n);
    const int lane = std::clamp(placement.lane, 0, n - 1);
    const double x = grid.columnStart(column) + MultiDayGridGeometry::blockInset + lane * (laneGap + laneWidth);
    const double top = Grid::topInset + calendarMinuteOfDay(placement.start) + 1;
    const double height = std::min(std::max(0.0, Grid::endLineY - top),
                                   calendarTimelineSegmentBlockHeight(placement.start, placement.end,
                                                                      Grid::weekMinimumBlockHeight));
    return {x, top, laneWidth, height};
}

// The fullest day sets the height for all. Three rows take three chips and four gaps, two outside
// and two between; without entries the strip has no height at all, not even its gaps.
double calendarWeekAllDayStripHeight(const QList<QList<CalendarSchedule>> &schedulesByDay, double itemGap)
{
    qsizetype rows = 0;
    for (const QList<CalendarSchedule> &day : schedulesByDay)
        rows = std::max(rows, day.size());
    if (rows == 0)
        return 0;
    return 2 * itemGap + rows * kCalendarWeekAllDayChipHeight + (rows - 1) * itemGap + 0.5;
}

CalendarTimelineCardLines calendarTimelineCardLines(CalendarTimelineCardLayout layout, double availableHeight,
                                                    bool hasMeta, bool hasAttendees, bool hasDescription)
{
    CalendarTimelineCardLines lines;
    const bool notShort = layout != CalendarTimelineCardLayout::short_;
    lines.meta = notShort && availableHeight >= 36 && hasMeta;
    lines.attendees = layout == CalendarTimelineCardLayout::long_ && hasAttendees && availableHeight >= 52;
    // Depends on the attendees line decided just above, which takes precedence: a long card 60
    // high with every text shows attendees but no description, while without attendees the
    // description fits.
    lines.description = hasDescription && notShort && availableHeight >= (lines.attendees ? 66 : 50);
    return lines;
}

// An attendee without a name appears by email and is skipped without either. The participant text
// is used only when no attendee yields anything.
QString calendarScheduleAttendeesLine(const CalendarSchedule &schedule)
{
    QStringList names;
    for (const CalendarAttendee &attendee : schedule.attendeeList) {
        const QString name = attendee.name.trimmed();
        const QString text = name.isEmpty() ? attendee.email.trimmed() : name;
        if (!text.isEmpty())
            names.append(text);
    }
    const QString joined = names.join(QChar(0x3001));
    return joined.isEmpty() ? schedule.participant.trimmed() : joined;
}

// The structured place comes first; the free text is only its fallback.
QString calendarScheduleLocationLine(const CalendarSchedule &schedule)
{
    const QString place = schedule.locationInfo.displayText();
    return place.isEmpty() ? schedule.locationText.trimmed() : place;
}

} // namespace vexo
