#pragma once

#include "models/calendar_models.h"
#include "services/calendar/calendar_timeline_layout.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

namespace vexo {

class CalendarCurrentTimeStrip;
class CalendarTimelineBlock;

// The 24-hour grid of one day: hour labels and dashed lines painted, one block per timed
// schedule placed in lanes by the overlap layout, and the current-time anchor on top. The
// content of the day view's scroll view; as high as the hour scale.
class CalendarTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarTimeline(QWidget *parent = nullptr);

    // schedules: the day's timed schedules sorted by start. Blocks of schedules still shown are kept.
    void setSchedules(const QList<CalendarSchedule> &schedules, const QDateTime &day, const QDateTime &now,
                      bool isToday, std::function<void(const CalendarSchedule &)> onOpenSchedule);

    // A double click on the grid beside every block: the half hour under the pointer.
    void setOnCreateAt(std::function<void(const QDateTime &start)> onCreateAt) { m_onCreateAt = std::move(onCreateAt); }
    // The half hour of the day a point of the grid lies in.
    [[nodiscard]] static QDateTime slotStartAt(const QDateTime &day, double y);

    [[nodiscard]] static double initialOffsetFor(const QDateTime &now, const QList<CalendarSchedule> &schedules,
                                                 const QDateTime &day);

    [[nodiscard]] const QList<CalendarTimelineDaySegmentPlacement> &placements() const { return m_placements; }
    // Blocks in paint order (the order of the placements).
    [[nodiscard]] QList<CalendarTimelineBlock *> blocks() const;
    [[nodiscard]] CalendarTimelineBlock *blockFor(const QString &scheduleId) const;
    [[nodiscard]] CalendarCurrentTimeStrip *currentTimeAnchor() const { return m_anchor; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void rebuildBlocks();
    void placeChildren();

    QList<CalendarSchedule> m_schedules;
    QDateTime m_day;
    QDateTime m_now;
    bool m_isToday = false;
    std::function<void(const CalendarSchedule &)> m_onOpenSchedule;
    std::function<void(const QDateTime &)> m_onCreateAt;
    QList<CalendarTimelineDaySegmentPlacement> m_placements;
    QList<CalendarTimelineBlock *> m_blocks;
    CalendarCurrentTimeStrip *m_anchor = nullptr;
};

} // namespace vexo
