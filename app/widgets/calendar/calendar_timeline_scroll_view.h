#pragma once

#include <QDateTime>
#include <QScrollArea>

namespace vexo {

// The vertical scroll view of the day timeline and the week grid. It keeps the user's position
// across rebuilds for the same day (or week); shown for another date, it jumps to that date's
// initial offset once the frame's layout is done, limited to the scroll range.
class CalendarTimelineScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit CalendarTimelineScrollView(QWidget *parent = nullptr);

    // day: the shown day, or the first shown day of a week.
    void showDay(const QDateTime &day, double initialOffset);
    [[nodiscard]] int offset() const;

private:
    void jumpTo(double offset);

    QDateTime m_day;
    quint64 m_generation = 0;
};

} // namespace vexo
