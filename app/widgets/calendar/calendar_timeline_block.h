#pragma once

#include "widgets/calendar/calendar_event_card_style.h"
#include "widgets/calendar/calendar_timeline_event_card_content.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// One timed schedule on the day timeline or the week grid: a rounded surface in the card style
// with its content, tapped as a button. A block kept across rebuilds fades to a new style.
class CalendarTimelineBlock : public QWidget
{
    Q_OBJECT

public:
    struct Shape
    {
        double radius = 4;
        bool squareTop = false;    // the segment began the day before
        bool squareBottom = false; // the segment continues the next day
        double horizontalMargin = 4;
        double verticalMargin = 4;
    };

    explicit CalendarTimelineBlock(QWidget *parent = nullptr);

    void setBlock(const CalendarTimelineEventCardContent &content, const Shape &shape, std::function<void()> onTap);

    [[nodiscard]] const CalendarTimelineEventCardContent &content() const { return m_content; }
    [[nodiscard]] const CalendarEventCardStyle &style() const { return m_content.style; }
    [[nodiscard]] const Shape &shape() const { return m_shape; }

    Q_INVOKABLE void accessiblePress();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CalendarTimelineEventCardContent m_content;
    Shape m_shape;
    std::function<void()> m_onTap;
    std::optional<CalendarEventCardStyle> m_fromStyle;
    QVariantAnimation m_styleFade;
    bool m_pressed = false;
};

} // namespace vexo
