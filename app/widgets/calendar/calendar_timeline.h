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

private:
    void rebuildBlocks();
    void placeChildren();
    [[nodiscard]] QRectF mirrored(QRectF box) const;

    QList<CalendarSchedule> m_schedules;
    QDateTime m_day;
    QDateTime m_now;
    bool m_isToday = false;
    std::function<void(const CalendarSchedule &)> m_onOpenSchedule;
    QList<CalendarTimelineDaySegmentPlacement> m_placements;
    QList<CalendarTimelineBlock *> m_blocks;
    CalendarCurrentTimeStrip *m_anchor = nullptr;
};

} // namespace vexo
