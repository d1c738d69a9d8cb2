#pragma once

#include "services/calendar/calendar_timeline_layout.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

namespace vexo {

class CalendarCurrentTimeStrip;
class CalendarTimelineBlock;

// The scrolling content of the week grid: hour labels and per-column dashed lines painted,
// the blocks of every day laid out by themselves, and the short current-time strip in today's column.
class MultiDayGrid : public QWidget
{
    Q_OBJECT

public:
    explicit MultiDayGrid(QWidget *parent = nullptr);

    void setWeek(const QList<QDateTime> &days, const QList<QList<MultiDayPlacement>> &placementsByDay,
                 const QDateTime &now, std::function<void(const CalendarSchedule &)> onOpenSchedule);
    void setGeometryOfColumns(const MultiDayGridGeometry &geometry);
    // Called with the day and half hour double-clicked on the empty grid.
    void setOnCreateAt(std::function<void(const QDateTime &start)> onCreateAt) { m_onCreateAt = std::move(onCreateAt); }

    [[nodiscard]] const MultiDayGridGeometry &columns() const { return m_geometry; }
    // Blocks day by day, each day in layout order.
    [[nodiscard]] QList<CalendarTimelineBlock *> blocks() const { return m_blocks; }
    [[nodiscard]] CalendarCurrentTimeStrip *currentTimeAnchor() const { return m_anchor; }
    [[nodiscard]] QSize sizeHint() const override;

    // "calendar-multiday-entry-" + scheduleId + "-" + the segment's start date.
    [[nodiscard]] static QString blockKey(const QString &scheduleId, const QDateTime &segmentStart);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void rebuildBlocks();
    void placeChildren();

    QList<QDateTime> m_days;
    QList<QList<MultiDayPlacement>> m_placementsByDay;
    QDateTime m_now;
    std::function<void(const CalendarSchedule &)> m_onOpenSchedule;
    std::function<void(const QDateTime &)> m_onCreateAt;
    MultiDayGridGeometry m_geometry;
    QList<CalendarTimelineBlock *> m_blocks;
    QList<QPair<int, int>> m_blockPlaces; // (day column, index in that day)
    CalendarCurrentTimeStrip *m_anchor = nullptr;
};

} // namespace vexo
