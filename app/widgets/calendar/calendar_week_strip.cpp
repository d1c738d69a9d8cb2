/*
 * Shows one week as a row of day cells between two arrow buttons and passes taps on through
 * callbacks; it does not move the week itself. setState is the way in: it stores the date, the
 * clock and the lunar setting, makes new cells when the week changes, and fixes the height. The
 * cells paint through paintCell, which reads the strip's current fields, so a repaint is enough to
 * show a new selection. placeChildren gives arrows and cells their geometry and runs again after a
 * resize, a theme change or a turn of direction.
 */
#include "widgets/calendar/calendar_week_strip.h"

#include "models/calendar_event_state.h"
#include "services/calendar/calendar_timeline_layout.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexo {

WeekStrip::WeekStrip(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("calendar-week-strip"));
    const double iconSize = vexoIconSize(parent ? parent : this).control();
    m_previous = new VexoIconButton(QStringLiteral("assets/icons/vexo/chevron-right.svg"), QString(), [this] {
        if (m_callbacks.onPreviousWeek)
            m_callbacks.onPreviousWeek();
    }, {.size = VexoControlSize::sm, .iconSize = iconSize}, this);
    m_previous->setObjectName(QStringLiteral("calendar-week-previous"));
    m_next = new VexoIconButton(QStringLiteral("assets/icons/vexo/chevron-right.svg"), QString(), [this] {
        if (m_callbacks.onNextWeek)
            m_callbacks.onNextWeek();
    }, {.size = VexoControlSize::sm, .iconSize = iconSize}, this);
    m_next->setObjectName(QStringLiteral("calendar-week-next"));
    bindWindowTexts(this, [this](const S &s) {
        m_previous->setToolTip(s.calendarPreviousWeek());
        m_previous->setSemanticLabel(s.calendarPreviousWeek());
        m_next->setToolTip(s.calendarNextWeek());
        m_next->setSemanticLabel(s.calendarNextWeek());
        // The cells fetch their texts while painting, so a repaint alone brings the new language
        // in.
        for (CalendarTapArea *cell : std::as_const(m_cells))
            cell->update();
    });
    VexoThemeScope::follow(this, [this] {
        placeChildren();
        update();
    });
    applyArrowDirections();
}

void WeekStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Mirrored positions are baked into the children's geometry, so a new direction needs both the
    // chevrons and the places redone.
    if (event->type() == QEvent::LayoutDirectionChange) {
        applyArrowDirections();
        placeChildren();
    }
}

void WeekStrip::applyArrowDirections()
{
    // One chevron for both arrows: the previous one is drawn mirrored, and both turn round in a
    // right-to-left window, so "previous" always points to where the week strip goes back.
    if (auto *icon = m_next->findChild<VexoIcon *>()) {
        icon->setMatchTextDirection(true);
        icon->setLayoutDirection(layoutDirection());
    }
    if (auto *icon = m_previous->findChild<VexoIcon *>()) {
        icon->setMatchTextDirection(true);
        // The opposite of the window's direction: in a left-to-right window this icon is told
        // right-to-left, so the right-pointing chevron is drawn pointing left.
        icon->setLayoutDirection(isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
    }
}

void WeekStrip::setState(const QDateTime &selectedDate, const QDateTime &now, bool showLunar, int firstWeekday)
{
    m_selected = calendarDayStart(selectedDate);
    m_now = now;
    // Stored before the height is set below, because cellHeight adds the lunar line only when this
    // is on.
    m_lunar = showLunar;
    m_firstWeekday = firstWeekday;
    const QList<QDateTime> days = calendarWeekDays(m_selected, firstWeekday);
    // Picking another day of the same week keeps the cells and just repaints them.
    if (days != m_days || m_cells.isEmpty()) {
        m_days = days;
        // This also empties m_cells, so the appends below start at index 0 and cell i again stands
        // for m_days[i], which the accessible names rely on.
        retireCalendarAreas(m_cells);
        for (const QDateTime &day : std::as_const(m_days)) {
            auto *cell = new CalendarTapArea(QStringLiteral("calendar-week-day-") + pickerDateKey(day), this);
            cell->setPainter([this, cell, day](QPainter &painter, const QRect &rect) {
                Q_UNUSED(cell);
                paintCell(painter, rect, day);
            });
            cell->setOnTap([this, day] {
                if (m_callbacks.onDayTapped)
                    m_callbacks.onDayTapped(day);
            });
            cell->show();
            m_cells.append(cell);
        }
    }
    const auto space = vexoSpace(this);
    // Must agree with the top offset in placeChildren. With a card inset of 12 and a tight space
    // of 4, the cells start at 16 and the strip is 24 taller than a cell, which leaves 8 below
    // them for the border line.
    setFixedHeight(rounded(space.insetCard()) + 3 * rounded(space.inlineTight()) + cellHeight());
    for (CalendarTapArea *cell : std::as_const(m_cells)) {
        cell->setAccessibleName(formatCalendarAccessibilityDateLabel(calendarTextContext(this), m_days.at(m_cells.indexOf(cell))));
        cell->update();
    }
    placeChildren();
}

void WeekStrip::setFollowsWeekGrid(bool follows)
{
    if (m_followsGrid == follows)
        return;
    m_followsGrid = follows;
    placeChildren();
}

void WeekStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void WeekStrip::placeChildren()
{
    const auto space = vexoSpace(this);
    const int top = rounded(space.insetCard()) + rounded(space.inlineTight());
    const int height = cellHeight();
    const QSize previous = m_previous->sizeHint();
    const QSize next = m_next->sizeHint();
    const auto arrowAt = [&](QWidget *arrow, QSize size, double x) {
        arrow->setMinimumSize(0, 0); // over the week grid an arrow may be narrower than it asks
        arrow->setGeometry(calendarMirroredRect(this, QRectF(x, top + (height - size.height()) / 2, size.width(),
                                                             size.height())).toRect());
    };
    // Both edges are rounded, not the width, so neighbours that share an edge meet without a gap
    // or overlap. Seven cells over 100 pixels get the edges 0, 14, 29, 43, 57, 71, 86 and 100;
    // rounding each width to 14 would lose 2 pixels.
    const auto cellAt = [&](int index, double left, double right) {
        m_cells[index]->setGeometry(calendarMirroredRect(this, QRectF(std::round(left), top,
                                                                      std::round(right) - std::round(left), height))
                                        .toRect());
    };
    if (m_followsGrid) {
        // The grid's own geometry: its label column holds the arrows, its columns the days.
        using Grid = MultiDayGridGeometry;
        const Grid grid = Grid::forViewWidth(width());
        // Both arrows share the label column, narrowed to half of it when they would not fit.
        const double labelSpan = Grid::outerMargin + Grid::labelColumnWidth;
        // Rounded down so that two arrows of this width still fit. For a span of 57 the half is
        // 28: arrows 32 wide shrink to 28 each, while arrows 20 wide keep their size and start at
        // 8.5 to sit centred.
        const int half = int(std::floor(labelSpan / 2));
        const QSize previousFit(std::min(previous.width(), half), previous.height());
        const QSize nextFit(std::min(next.width(), half), next.height());
        const double arrowsStart = std::max(0.0, (labelSpan - previousFit.width() - nextFit.width()) / 2);
        arrowAt(m_previous, previousFit, arrowsStart);
        arrowAt(m_next, nextFit, arrowsStart + previousFit.width());
        for (int i = 0; i < m_cells.size(); ++i) {
            const double left = Grid::outerMargin + grid.columnStart(i);
            cellAt(i, left, left + grid.columnWidth);
        }
        return;
    }
    const double inset = rounded(space.insetCard());
    const double gap = rounded(space.stackRelated());
    arrowAt(m_previous, previous, inset);
    arrowAt(m_next, next, width() - inset - next.width());
    const double first = inset + previous.width() + gap;
    // Clamped so a very narrow strip gives empty cells instead of negative widths. At width 400
    // with inset 12, arrows 32 wide and gap 8, the days start at 52 and share 296 pixels, about
    // 42.3 each.
    const double span = std::max(0.0, width() - inset - next.width() - gap - first);
    const qsizetype count = m_cells.size();
    for (int i = 0; i < count; ++i)
        cellAt(i, first + span * i / double(count), first + span * (i + 1) / double(count));
}

// Adds up the same stack that paintCell draws: weekday line, tight space, circle and, with lunar
// dates on, another tight space and the lunar line. A change to one needs the same change in the
// other.
int WeekStrip::cellHeight() const
{
    const auto space = vexoSpace(this);
    const auto &type = vexoType(this);
    const QFontMetrics weekday(calendarFont(type.uiLabel(), 500));
    int height = weekday.height() + rounded(space.inlineTight()) + rounded(vexoGeometry(this).controlCompact());
    if (m_lunar)
        height += rounded(space.inlineTight()) + int(std::ceil(type.uiLabel().fontSize.value_or(12) * 1.1));
    return height;
}

void WeekStrip::paintCell(QPainter &painter, const QRect &rect, const QDateTime &day) const
{
    const VexoColors &colors = vexo(this);
    const auto space = vexoSpace(this);
    const auto &type = vexoType(this);
    const bool selected = day.date() == m_selected.date();
    // The clock is turned to local time first, since the same instant can fall on different dates:
    // 23:00 UTC is already tomorrow two hours further east.
    const bool today = day.date() == m_now.toLocalTime().date();
    const CalendarTextContext context = calendarTextContext(this);

    const QFont weekdayFont = calendarFont(type.uiLabel(), 500);
    const QFontMetrics weekdayMetrics(weekdayFont);
    painter.setFont(weekdayFont);
    painter.setPen((today ? colors.actionAccent : colors.textTertiary).toQColor());
    QRect line(rect.left(), rect.top(), rect.width(), weekdayMetrics.height());
    painter.drawText(line, Qt::AlignCenter, weekdayMetrics.elidedText(formatCalendarWeekdayShort(context, day),
                                                                     Qt::ElideRight, rect.width()));

    const int side = rounded(vexoGeometry(this).controlCompact());
    const QRect square(rect.center().x() - side / 2, line.bottom() + 1 + rounded(space.inlineTight()), side, side);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.textPrimary.toQColor());
        painter.drawEllipse(QRectF(square));
    }
    painter.setFont(calendarFont(type.bodyDefault(), selected || today ? 600 : 400));
    // The pen is set again here because the circle left it at NoPen, which would make the number
    // invisible. Selection outranks today for the number, while the weekday above keeps the accent
    // on today even when selected.
    painter.setPen((selected ? colors.backgroundCanvas : today ? colors.actionAccent : colors.textSecondary).toQColor());
    painter.drawText(square, Qt::AlignCenter, QString::number(day.date().day()));

    if (!m_lunar)
        return;
    const QFont lunarFont = calendarFont(type.uiLabel(), 500);
    const QFontMetrics lunarMetrics(lunarFont);
    painter.setFont(lunarFont);
    painter.setPen(colors.textDisabled.toQColor());
    // Takes whatever height is left. In a 66-pixel cell at top 0, with the circle ending at row 47
    // and a tight space of 4, the line starts at 52 and is 65 - 47 - 4 = 14 high.
    const QRect lunarLine(rect.left(), square.bottom() + 1 + rounded(space.inlineTight()), rect.width(),
                          rect.bottom() - square.bottom() - rounded(space.inlineTight()));
    painter.drawText(lunarLine, Qt::AlignHCenter | Qt::AlignTop,
                     lunarMetrics.elidedText(lunarLabel(day), Qt::ElideRight, rect.width()));
}

void WeekStrip::paintEvent(QPaintEvent *)
{
    // The bottom border under the strip.
    QPainter painter(this);
    painter.setPen(vexo(this).borderDefault.toQColor());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace vexo
