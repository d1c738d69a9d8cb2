#pragma once

#include "models/calendar_event_state.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QScrollArea;

namespace vexo {

class CalendarTapArea;

// One month of the year view as a small calendar: its short name, the weekday letters and six
// rows of days with the selected day, today and the busy days marked. One tap target.
class YearMiniMonth : public QWidget
{
    Q_OBJECT

public:
    struct Input
    {
        int year = 2000;
        int month = 1;
        QDateTime now;
        QDateTime selectedDate;
        int firstWeekday = 1;
        QStringList weekdayLabels;
        CalendarYearBusyMap busy;
    };

    YearMiniMonth(Input input, std::function<void(int month)> onTap, QWidget *parent = nullptr);

    [[nodiscard]] bool titleIsAccent() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] int miniDayHeight() const;

    Input m_input;
    std::function<void(int)> m_onTap;
};

// The twelve months of a year, four to a row, in a vertical scroll view.
class YearCalendarView : public QWidget
{
    Q_OBJECT

public:
    YearCalendarView(std::function<void(int month)> onOpenMonth, QWidget *parent = nullptr);

    void setState(int year, const QDateTime &now, const QDateTime &selectedDate, int firstWeekday,
                  const CalendarYearBusyMap &busy);
    [[nodiscard]] QList<YearMiniMonth *> months() const { return m_months; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void layoutMonths();

    std::function<void(int)> m_onOpenMonth;
    int m_year = 0;
    QDateTime m_now;
    QDateTime m_selected;
    int m_firstWeekday = 1;
    CalendarYearBusyMap m_busy;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QList<YearMiniMonth *> m_months;
};

} // namespace vexo
