#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace vexo {

class CalendarTapArea;
class VexoIconButton;
class VexoText;

// The period picker: the year between its arrows above the twelve months, three to a row, the
// card's month highlighted. 200 px wide; the composer's date popover uses it too.
class CalendarPeriodPickerCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 200;

    struct Callbacks
    {
        std::function<void()> onPreviousYear;
        std::function<void()> onNextYear;
        std::function<void(int month)> onMonthChosen;
    };

    CalendarPeriodPickerCard(Callbacks callbacks, QWidget *parent = nullptr);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // Off inside a panel of its own (the date popover): no surface, border or shadow of the card's.
    void setFramed(bool framed);
    [[nodiscard]] bool isFramed() const { return m_framed; }
    // month 1 to 12: the highlighted one.
    void setState(int year, int month);
    [[nodiscard]] int year() const { return m_year; }
    [[nodiscard]] int month() const { return m_month; }
    [[nodiscard]] VexoText *yearLabel() const { return m_yearLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintMonth(QPainter &painter, const QRect &rect, int month) const;

    Callbacks m_callbacks;
    bool m_framed = true;
    int m_year = 2000;
    int m_month = 1;
    VexoText *m_yearLabel = nullptr;
    QList<CalendarTapArea *> m_months;
};

} // namespace vexo
