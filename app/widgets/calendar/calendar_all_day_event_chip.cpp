/*
 * Paints an all-day schedule as a chip and turns a left click on it into a callback. restyle()
 * works out the style from the schedule and the clock, at construction and again when the theme or
 * the window's texts change. If the chip is on screen, the former style is kept in m_fromStyle
 * while m_styleFade runs, and paintEvent() mixes the two until the end of the fade clears it.
 * Clicks end in accessiblePress(), which can also be invoked by name.
 */
#include "widgets/calendar/calendar_all_day_event_chip.h"

#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/start_edge.h"
#include "widgets/calendar/calendar_widget_support.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_timeline_event_card_content.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vexo {

namespace {

QFont chipTitleFont(const QWidget *w, bool strike)
{
    VexoTextStyle style = vexoText(w).labelSmall;
    style.fontWeight = 500;
    QFont font = style.toFont();
    font.setStrikeOut(strike);
    return font;
}

QFont chipStatusFont(const QWidget *w)
{
    VexoTextStyle style = vexoText(w).labelSmall;
    style.fontWeight = 500;
    style.fontSize = vexoType(w).supportingMicro().fontSize.value_or(10);
    return style.toFont();
}

// Uses the style's line height, or the font's own height if none is set. sizeHint() and
// paintEvent() share it, so the painted row fits the height that was asked for.
double chipRowHeight(const QWidget *w)
{
    const VexoTextStyle &style = vexoText(w).labelSmall;
    return style.lineHeightPx().value_or(QFontMetricsF(style.toFont()).height());
}

} // namespace

// m_schedule has to stay declared before m_style, because resolving the style reads the schedule
// already moved into the member. This first style assumes the event is not past; the restyle() at
// the end of the body corrects that.
CalendarAllDayEventChip::CalendarAllDayEventChip(CalendarSchedule schedule,
                                                 std::function<void(const CalendarSchedule &)> onTap,
                                                 std::optional<double> fixedHeight, QWidget *parent)
    : QWidget(parent)
    , m_schedule(std::move(schedule))
    , m_onTap(std::move(onTap))
    , m_fixedHeight(fixedHeight)
    , m_style(CalendarEventCardStyle::resolve(this, false, false, m_schedule))
{
    setObjectName(QStringLiteral("calendar-all-day-") + m_schedule.scheduleId);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    VexoAccessibility::setRole(this, QAccessible::Button);
    m_styleFade.setDuration(200);
    m_styleFade.setStartValue(0.0);
    m_styleFade.setEndValue(1.0);
    connect(&m_styleFade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The presence of m_fromStyle is what tells paintEvent() to mix, so it must be dropped when
    // the fade is over.
    connect(&m_styleFade, &QVariantAnimation::finished, this, [this] {
        m_fromStyle.reset();
        update();
    });
    VexoThemeScope::follow(this, [this] { restyle(); });
    followWindowTexts(this, [this] { restyle(); });
    restyle();
}

QString CalendarAllDayEventChip::titleText() const
{
    return calendarScheduleDisplayTitle(windowTexts(this), m_schedule.title);
}

void CalendarAllDayEventChip::restyle()
{
    const bool past = scheduleIsPastAt(m_schedule, QDateTime::currentDateTime());
    const CalendarEventCardStyle style = CalendarEventCardStyle::resolve(this, false, past, m_schedule);
    // A hidden chip changes at once. A change in the middle of a fade starts again from 0, with
    // the target of the interrupted fade as its starting style, not the mixed colours then on
    // screen.
    if (isVisible() && !(style == m_style)) {
        m_fromStyle = m_style;
        m_styleFade.stop();
        m_styleFade.start();
    }
    m_style = style;
    setAccessibleName(m_style.semanticLabel(titleText()));
    updateGeometry();
    update();
}

QSize CalendarAllDayEventChip::sizeHint() const
{
    // Rounded up so that a fractional row is not cut: a row of 15.5 with margins of 4 asks for 24.
    const double height = m_fixedHeight ? *m_fixedHeight : chipRowHeight(this) + 2 * vexoSpace(this).stackRelated();
    return {120, int(std::ceil(height))};
}

void CalendarAllDayEventChip::accessiblePress()
{
    // Copies: the page may rebuild the strip, and this chip with it, inside the call.
    if (auto call = m_onTap) {
        const CalendarSchedule schedule = m_schedule;
        call(schedule);
    }
}

void CalendarAllDayEventChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Background and opacity are mixed, while text, status and stripes take the new style at once.
    // Going from opacity 1.0 to 0.5, a t of 0.4 paints at 0.8.
    const double t = m_fromStyle ? m_styleFade.currentValue().toDouble() : 1.0;
    const VexoColor background =
        m_fromStyle ? VexoColor::lerp(m_fromStyle->backgroundColor(), m_style.backgroundColor(), t)
                    : m_style.backgroundColor();
    painter.setOpacity(m_fromStyle ? m_fromStyle->opacity() + (m_style.opacity() - m_fromStyle->opacity()) * t
                                   : m_style.opacity());
    QPainterPath path;
    const double radius = vexoShape(this).detail();
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // Keeps the stripes inside the rounded corners.
    painter.setClipPath(path);
    if (m_style.unanswered()) {
        // The stripes lie under the chip's surface, which is drawn over them.
        CalendarUnansweredPattern::paint(painter, rect(), m_style.accentColor());
    }
    painter.fillPath(path, background.toQColor());

    const double margin = vexoSpace(this).stackRelated();
    const QRectF row(margin, (height() - chipRowHeight(this)) / 2, std::max(0.0, width() - 2 * margin), chipRowHeight(this));
    const Qt::LayoutDirection direction = layoutDirection();
    double titleWidth = row.width();
    if (m_style.statusLabel()) {
        const QFont font = chipStatusFont(this);
        const double gap = vexoSpace(this).inlineTight();
        // The status gets at most half the row, so the title keeps some room. In a row of 100 with
        // a gap of 4, a status 70 wide is cut to 50 and the title gets 46. Right to left, the same
        // widths are counted from the right edge.
        const double labelWidth = std::min(QFontMetricsF(font).horizontalAdvance(*m_style.statusLabel()), row.width() / 2);
        titleWidth = std::max(0.0, row.width() - labelWidth - gap);
        const double x = direction == Qt::RightToLeft ? row.right() - titleWidth - gap - labelWidth : row.left() + titleWidth + gap;
        painter.setFont(font);
        painter.setPen(m_style.textColor().toQColor());
        painter.drawText(QRectF(x, row.top(), labelWidth, row.height()),
                         int(startEdgeAlignment(direction) | Qt::AlignVCenter) | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(*m_style.statusLabel(), Qt::ElideRight, labelWidth));
    }
    const QFont font = chipTitleFont(this, m_style.struckThrough());
    painter.setFont(font);
    painter.setPen(m_style.textColor().toQColor());
    const double x = direction == Qt::RightToLeft ? row.right() - titleWidth : row.left();
    painter.drawText(QRectF(x, row.top(), titleWidth, row.height()),
                     int(startEdgeAlignment(direction) | Qt::AlignVCenter) | Qt::TextSingleLine,
                     calendarTextInItsOwnDirection(QFontMetricsF(font).elidedText(titleText(), Qt::ElideRight, titleWidth),
                                                   direction));
    // Drawn last, so the press tint also covers the texts.
    if (m_pressed)
        painter.fillPath(path, vexo(this).textPrimary.withAlpha(0.08).toQColor());
}

void CalendarAllDayEventChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void CalendarAllDayEventChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    // Letting go outside the chip cancels the click. The call comes last, after m_pressed is
    // cleared, because the callback may destroy this chip.
    if (rect().contains(event->position().toPoint()))
        accessiblePress();
}

} // namespace vexo
