#pragma once

#include "models/calendar_range_view.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace vexo {

class CalendarTapArea;
class VexoButton;
class VexoIcon;
class VexoSegmentedControl;
class VexoText;

// The calendar's top row: the period title that opens the period picker, and at the other end
// the today button and the day / week / month / year switcher. Shows what it is given; the page
// decides what a tap does.
class CalendarOverviewToolbar : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void()> onTitleTapped;
        std::function<void(CalendarRangeView)> onViewChosen;
        std::function<void()> onTodayTapped;
    };

    CalendarOverviewToolbar(const QString &periodTitleKey, Callbacks callbacks, QWidget *parent = nullptr);

    void setState(CalendarRangeView view, const QString &periodLabel, bool pickerOpen);
    [[nodiscard]] QWidget *periodTitle() const;
    [[nodiscard]] VexoText *titleLabel() const { return m_label; }
    [[nodiscard]] VexoSegmentedControl *viewSwitcher() const { return m_switcher; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildSwitcher();
    void limitTitleWidth();

    Callbacks m_callbacks;
    CalendarRangeView m_view = CalendarRangeView::day;
    CalendarTapArea *m_title = nullptr;
    VexoText *m_label = nullptr;
    VexoIcon *m_chevron = nullptr;
    VexoButton *m_today = nullptr;
    VexoSegmentedControl *m_switcher = nullptr;
    QHBoxLayout *m_end = nullptr;
};

} // namespace vexo
