/*
 * Shows the all-day schedules of a week as chips in day columns beside a painted label. The chips
 * are created once in the constructor, with their column and row kept in lists of the same order.
 * placeChips() turns these into geometry whenever the width, column width, direction, theme or
 * texts change. The height follows from the schedules and the theme's gap, and one function serves
 * both the fixed height and the size hint.
 */
#include "widgets/calendar/calendar_week_all_day_strip.h"

#include "services/calendar/calendar_timeline_layout.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_all_day_event_chip.h"

#include <QEvent>
#include <QPainter>

namespace vexo {

CalendarWeekAllDayStrip::CalendarWeekAllDayStrip(QList<QDateTime> days, QList<QList<CalendarSchedule>> schedulesByDay,
                                                 double labelWidth, double columnWidth, double columnGap,
                                                 std::function<void(const CalendarSchedule &)> onOpenSchedule,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_days(std::move(days))
    , m_schedulesByDay(std::move(schedulesByDay))
    , m_labelWidth(labelWidth)
    , m_columnWidth(columnWidth)
    , m_columnGap(columnGap)
{
    setObjectName(QStringLiteral("calendar-week-all-day-strip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stops at the shorter of the two lists, so a day without a schedule list gets no chips. The
    // three appends belong together: index i must mean the same chip in each list.
    for (int column = 0; column < m_days.size() && column < m_schedulesByDay.size(); ++column) {
        for (int row = 0; row < m_schedulesByDay[column].size(); ++row) {
            m_chips.append(new CalendarAllDayEventChip(m_schedulesByDay[column][row], onOpenSchedule,
                                                       kCalendarWeekAllDayChipHeight, this));
            m_chipColumns.append(column);
            m_chipRows.append(row);
        }
    }
    // The gap and the label text may change with theme or language, so height, chip places and
    // accessible name are renewed together. It also runs once at the end to set up the first
    // state.
    auto refresh = [this] {
        setAccessibleName(windowTexts(this).calendarAllDay());
        setFixedHeight(int(std::ceil(heightFor(this, m_schedulesByDay))));
        placeChips();
        update();
    };
    VexoThemeScope::follow(this, refresh);
    followWindowTexts(this, refresh);
    refresh();
}

double CalendarWeekAllDayStrip::heightFor(const QWidget *context, const QList<QList<CalendarSchedule>> &schedulesByDay)
{
    // Needs no strip, only a widget for the theme, so the height can be known before a strip
    // exists.
    return calendarWeekAllDayStripHeight(schedulesByDay, itemGapOf(context));
}

double CalendarWeekAllDayStrip::itemGapOf(const QWidget *context)
{
    return vexoSpace(context).inlineTight();
}

void CalendarWeekAllDayStrip::setColumnWidth(double columnWidth)
{
    // The height does not depend on the column width, so moving the chips is enough.
    m_columnWidth = columnWidth;
    placeChips();
    update();
}

QList<CalendarAllDayEventChip *> CalendarWeekAllDayStrip::chipsOfDay(int column) const
{
    QList<CalendarAllDayEventChip *> out;
    // The chips were added row by row, so the result runs from top to bottom. A column outside the
    // week gives an empty list.
    for (int i = 0; i < m_chips.size(); ++i) {
        if (m_chipColumns[i] == column)
            out.append(m_chips[i]);
    }
    return out;
}

QSize CalendarWeekAllDayStrip::sizeHint() const
{
    // Each column brings its own leading gap: a label of 40 and seven columns of 100 with gaps of
    // 4 give 768, just where placeChips() ends the last column.
    const double width = m_labelWidth + m_days.size() * (m_columnWidth + m_columnGap);
    return {int(std::ceil(width)), int(std::ceil(heightFor(this, m_schedulesByDay)))};
}

void CalendarWeekAllDayStrip::placeChips()
{
    const double gap = itemGapOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_chips.size(); ++i) {
        // With the same numbers column 2 starts at 40 + 4 + 2 * 104 = 252. Rows work alike, with
        // one gap above the first chip.
        const double x = m_labelWidth + m_columnGap + m_chipColumns[i] * (m_columnWidth + m_columnGap);
        const double y = gap + m_chipRows[i] * (kCalendarWeekAllDayChipHeight + gap);
        QRectF box(x, y, m_columnWidth, kCalendarWeekAllDayChipHeight);
        // The mirrored place depends on the widget's full width, which is why each resize places
        // the chips again.
        if (rtl)
            box.moveLeft(width() - box.right());
        m_chips[i]->setGeometry(box.toRect());
    }
}

void CalendarWeekAllDayStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChips();
}

void CalendarWeekAllDayStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The chips hold fixed geometry and would stay on the old side; the label's side is worked out
    // at each paint.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeChips();
}

void CalendarWeekAllDayStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VexoColors &colors = vexo(this);
    painter.fillRect(rect(), vexoScaffoldCanvasColor(this).toQColor());

    VexoTextStyle labelStyle = vexoText(this).labelSmall;
    labelStyle.fontSize = vexoType(this).supportingMicro().fontSize.value_or(10);
    painter.setFont(labelStyle.toFont());
    painter.setPen(colors.textTertiary.toQColor());
    const double gap = itemGapOf(this);
    // Leaves a gap between the label and the first column, and never goes below zero if the label
    // column is narrower than that gap.
    const double labelTextWidth = std::max(0.0, m_labelWidth - vexoSpace(this).stackRelated());
    QRectF label(0, gap, labelTextWidth, height() - gap);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (rtl)
        label.moveLeft(width() - label.right());
    // Aligned to the column's end edge: toward the day columns.
    const Qt::Alignment endEdge = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    // The side was already chosen by direction; the absolute flag stops Qt from swapping left and
    // right a second time.
    painter.drawText(label, int(endEdge | Qt::AlignTop) | Qt::TextSingleLine, windowTexts(this).calendarAllDay());

    painter.setRenderHint(QPainter::Antialiasing, true);
    // A half-pixel rule on the lower edge: with antialiasing it covers half of the last pixel row
    // and so looks fainter than a full line at normal scale.
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), colors.borderDefault.toQColor());
}

} // namespace vexo
