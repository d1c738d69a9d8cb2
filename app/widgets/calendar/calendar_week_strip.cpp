#include "widgets/calendar/calendar_week_strip.h"

#include "models/calendar_event_state.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace vexo {

WeekStrip::WeekStrip(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("calendar-week-strip"));
    const auto space = vexoSpace(parent ? parent : this);
    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(rounded(space.insetCard()), rounded(space.insetCard()), rounded(space.insetCard()),
                              rounded(space.inlineTight()));
    m_row = new QHBoxLayout(); // owned by outer
    m_row->setContentsMargins(0, rounded(space.inlineTight()), 0, rounded(space.inlineTight()));
    m_row->setSpacing(0);
    outer->addLayout(m_row);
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
        for (CalendarTapArea *cell : std::as_const(m_cells))
            cell->update();
    });
    VexoThemeScope::follow(this, [this] { update(); });
    applyArrowDirections();
}

void WeekStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyArrowDirections();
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
        icon->setLayoutDirection(isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
    }
}

void WeekStrip::setState(const QDateTime &selectedDate, const QDateTime &now, bool showLunar, int firstWeekday)
{
    m_selected = calendarDayStart(selectedDate);
    m_now = now;
    m_lunar = showLunar;
    m_firstWeekday = firstWeekday;
    const QList<QDateTime> days = calendarWeekDays(m_selected, firstWeekday);
    if (days != m_days || m_cells.isEmpty()) {
        m_days = days;
        retireCalendarAreas(m_cells);
        while (m_row->count() > 0)
            delete m_row->takeAt(0);
        const int gap = rounded(vexoSpace(this).stackRelated());
        m_row->addWidget(m_previous, 0, Qt::AlignVCenter);
        m_row->addSpacing(gap);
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
            m_row->addWidget(cell, 1);
            m_cells.append(cell);
        }
        m_row->addSpacing(gap);
        m_row->addWidget(m_next, 0, Qt::AlignVCenter);
    }
    for (CalendarTapArea *cell : std::as_const(m_cells)) {
        cell->setFixedHeight(cellHeight());
        cell->setAccessibleName(formatCalendarAccessibilityDateLabel(calendarTextContext(this), m_days.at(m_cells.indexOf(cell))));
        cell->update();
    }
}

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
    painter.setPen((selected ? colors.backgroundCanvas : today ? colors.actionAccent : colors.textSecondary).toQColor());
    painter.drawText(square, Qt::AlignCenter, QString::number(day.date().day()));

    if (!m_lunar)
        return;
    const QFont lunarFont = calendarFont(type.uiLabel(), 500);
    const QFontMetrics lunarMetrics(lunarFont);
    painter.setFont(lunarFont);
    painter.setPen(colors.textDisabled.toQColor());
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
