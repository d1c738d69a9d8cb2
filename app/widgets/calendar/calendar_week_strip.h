#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

namespace vexo {

class CalendarTapArea;
class VexoIconButton;

// The seven days of the selected date's week between the previous- and next-week arrows: short
// weekday, day number on a circle when selected, and the lunar day while lunar dates are on.
// Over the week grid the days stand on the grid's columns and both arrows in its label column.
class WeekStrip : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(const QDateTime &)> onDayTapped;
        std::function<void()> onPreviousWeek;
        std::function<void()> onNextWeek;
    };

    WeekStrip(Callbacks callbacks, QWidget *parent = nullptr);

    // firstWeekday 1 (Monday) or 7 (Sunday).
    void setState(const QDateTime &selectedDate, const QDateTime &now, bool showLunar, int firstWeekday);
    [[nodiscard]] QList<QDateTime> days() const { return m_days; }
    [[nodiscard]] QList<CalendarTapArea *> cells() const { return m_cells; }
    // On: the days follow the columns of a week grid as wide as this strip.
    void setFollowsWeekGrid(bool follows);
    [[nodiscard]] bool followsWeekGrid() const { return m_followsGrid; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyArrowDirections();
    void placeChildren();
    void paintCell(QPainter &painter, const QRect &rect, const QDateTime &day) const;
    [[nodiscard]] int cellHeight() const;

    Callbacks m_callbacks;
    QDateTime m_selected;
    QDateTime m_now;
    bool m_lunar = false;
    int m_firstWeekday = 1;
    QList<QDateTime> m_days;
    QList<CalendarTapArea *> m_cells;
    bool m_followsGrid = false;
    VexoIconButton *m_previous = nullptr;
    VexoIconButton *m_next = nullptr;
};

} // namespace vexo
