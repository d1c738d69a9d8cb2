#pragma once

#include "models/calendar_models.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

namespace vexo {

class CalendarAllDayEventChip;

// The all-day row over the week grid: the "All day" label column, then one column per shown day
// standing exactly over the grid's day column, each with that day's 36-pixel chips from the top.
// The busiest day decides the height; the strip does not scroll.
class CalendarWeekAllDayStrip : public QWidget
{
    Q_OBJECT

public:
    // schedulesByDay: one list per shown day, in the days' order.
    CalendarWeekAllDayStrip(QList<QDateTime> days, QList<QList<CalendarSchedule>> schedulesByDay, double labelWidth,
                            double columnWidth, double columnGap,
                            std::function<void(const CalendarSchedule &)> onOpenSchedule, QWidget *parent = nullptr);

    [[nodiscard]] static double heightFor(const QWidget *context, const QList<QList<CalendarSchedule>> &schedulesByDay);
    [[nodiscard]] static double itemGapOf(const QWidget *context);

    void setColumnWidth(double columnWidth);
    [[nodiscard]] QList<CalendarAllDayEventChip *> chips() const { return m_chips; }
    // The chips of one day column, top to bottom.
    [[nodiscard]] QList<CalendarAllDayEventChip *> chipsOfDay(int column) const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeChips();

    QList<QDateTime> m_days;
    QList<QList<CalendarSchedule>> m_schedulesByDay;
    double m_labelWidth;
    double m_columnWidth;
    double m_columnGap;
    QList<CalendarAllDayEventChip *> m_chips;
    QList<int> m_chipColumns;
    QList<int> m_chipRows;
};

} // namespace vexo
