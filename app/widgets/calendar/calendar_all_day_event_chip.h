#pragma once

#include "models/calendar_models.h"
#include "widgets/calendar/calendar_event_card_style.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// An all-day schedule as a rounded chip: its title and status label in the card style, never
// current, past once its end has gone by (the chip reads the clock itself when it is built).
class CalendarAllDayEventChip : public QWidget
{
    Q_OBJECT

public:
    // fixedHeight: none in the day strip (the chip is as high as its row and margins), 36 in the week strip.
    CalendarAllDayEventChip(CalendarSchedule schedule, std::function<void(const CalendarSchedule &)> onTap,
                            std::optional<double> fixedHeight, QWidget *parent = nullptr);

    [[nodiscard]] const CalendarSchedule &schedule() const { return m_schedule; }
    [[nodiscard]] const CalendarEventCardStyle &style() const { return m_style; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    Q_INVOKABLE void accessiblePress();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void restyle();

    CalendarSchedule m_schedule;
    std::function<void(const CalendarSchedule &)> m_onTap;
    std::optional<double> m_fixedHeight;
    CalendarEventCardStyle m_style;
    std::optional<CalendarEventCardStyle> m_fromStyle;
    QVariantAnimation m_styleFade;
    bool m_pressed = false;
};

} // namespace vexo
