/*
 * Gives the calendar widgets their shared text context, fonts, fills and direction handling, and a
 * tappable area that leaves its drawing and its action to functions set from outside. In that area
 * the press and release handlers keep the pressed flag, and applyOpacity combines it with the base
 * opacity into one graphics effect. Lists of such areas are emptied through retireCalendarAreas,
 * so that a running tap handler does not lose its widget.
 */
#include "widgets/calendar/calendar_widget_support.h"

#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/window_texts.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vexo {

CalendarTextContext calendarTextContext(const QWidget *widget)
{
    // A widget outside any texts scope still gets a locale, zh_CN.
    const WindowTextsScope *scope = WindowTextsScope::of(widget);
    return {scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN"), windowTexts(widget)};
}

void followCalendarLook(QWidget *widget, std::function<void()> onChange)
{
    // The first call takes a copy and the second the moved original; the other way round the theme
    // would be followed with an empty function.
    VexoThemeScope::follow(widget, onChange);
    followWindowTexts(widget, std::move(onChange));
}

QFont calendarFont(const VexoTextStyle &role, int weight, std::optional<double> pixelSize)
{
    QFont font = role.toFont();
    font.setWeight(QFont::Weight(weight));
    // Qt rejects pixel sizes of zero or less, hence the floor of 1; a size of 11.5 becomes 12.
    if (pixelSize)
        font.setPixelSize(std::max(1, int(std::lround(*pixelSize))));
    return font;
}

CalendarTapArea::CalendarTapArea(const QString &key, QWidget *parent) : QWidget(parent)
{
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
}

void CalendarTapArea::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

void CalendarTapArea::setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

void CalendarTapArea::setDrawOpacity(double opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    applyOpacity();
}

void CalendarTapArea::applyOpacity()
{
    // A base of 0.5 with a pressed factor of 0.6 draws at 0.3 while held and returns to 0.5 on
    // release. At full opacity the effect is removed, which also deletes it.
    const double opacity = m_pressed ? m_opacity * m_pressedOpacity : m_opacity;
    if (opacity >= 1.0) {
        setGraphicsEffect(nullptr);
        return;
    }
    if (auto *shown = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect())) {
        shown->setOpacity(opacity);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(this); // owned by this through setGraphicsEffect
    effect->setOpacity(opacity);
    setGraphicsEffect(effect);
}

void CalendarTapArea::paintEvent(QPaintEvent *)
{
    if (!m_painter)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(layoutDirection());
    m_painter(painter, rect());
}

void CalendarTapArea::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, so that click no longer
    // counts as a tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
    if (m_pressedOpacity < 1.0)
        applyOpacity();
}

void CalendarTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    // Worked out before the flag is cleared; sliding off the area before letting go cancels the
    // tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (m_pressedOpacity < 1.0)
        applyOpacity();
    if (tapped && m_onTap) {
        // The tap may rebuild the parent and delete this area: copy first.
        const auto onTap = m_onTap;
        onTap();
    }
}

void retireCalendarAreas(QList<CalendarTapArea *> &areas)
{
    for (CalendarTapArea *area : std::as_const(areas)) {
        area->hide();
        area->setParent(nullptr);
        area->deleteLater();
    }
    areas.clear();
}

void fillCalendarRoundedRect(QPainter &painter, const QRectF &rect, double radius, const VexoColor &color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.toQColor());
    if (radius > 0)
        painter.drawRoundedRect(rect, radius, radius);
    else
        painter.drawRect(rect);
    painter.restore();
}

QString calendarTextInItsOwnDirection(const QString &elided, Qt::LayoutDirection surrounding)
{
    const std::optional<Qt::LayoutDirection> reading = textReadingDirection(elided);
    if (!reading || *reading == surrounding)
        return elided;
    return isolatedText(keepingEllipsisWithItsRun(elided, *reading));
}

QString calendarHiddenCountLabel(int hidden)
{
    return isolatedText(QStringLiteral("+") + QString::number(hidden));
}

} // namespace vexo
