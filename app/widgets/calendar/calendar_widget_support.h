#pragma once

#include "theme/vexo_colors.h"
#include "theme/vexo_type_scale.h"
#include "utils/format_calendar_localized.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// The calendar texts of the widget's window: its interface locale and catalogue.
[[nodiscard]] CalendarTextContext calendarTextContext(const QWidget *widget);

// Calls onChange whenever the widget's window changes its theme or its language.
void followCalendarLook(QWidget *widget, std::function<void()> onChange);

// A font of the type role with a weight (100 … 900) and, when given, another size in pixels.
[[nodiscard]] QFont calendarFont(const VexoTextStyle &role, int weight, std::optional<double> pixelSize = std::nullopt);

// A tappable area that paints itself through a function, so its colours are read from the theme
// on every paint. Its object name is its element key.
class CalendarTapArea : public QWidget
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &, const QRect &)>;

    CalendarTapArea(const QString &key, QWidget *parent = nullptr);

    void setPainter(Painter painter);
    void setOnTap(std::function<void()> onTap);
    // The whole area, children included, at this opacity.
    void setDrawOpacity(double opacity);
    [[nodiscard]] double drawOpacity() const { return m_opacity; }
    // While the button is held the area, children included, is drawn at its opacity times this.
    void setPressedOpacity(double opacity) { m_pressedOpacity = opacity; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Painter m_painter;
    std::function<void()> m_onTap;
    void applyOpacity();

    double m_opacity = 1.0;
    double m_pressedOpacity = 1.0;
    bool m_pressed = false;
};

// Takes the areas out of the widget tree and deletes them once control is back in the event loop:
// the tap that rebuilt them may still be on the stack of one of them.
void retireCalendarAreas(QList<CalendarTapArea *> &areas);

// A schedule's text (whole or cut to fit) set to read in its own direction in a line of the window's:
// "1:1 与王敏" in an Arabic window keeps its number in front instead of moving it to the far end.
// A text without letters (a clock time) is left as it is.
[[nodiscard]] QString calendarTextInItsOwnDirection(const QString &elided, Qt::LayoutDirection surrounding);

// The "+N" of the schedules a month cell has no room for, its sign kept in front in an Arabic line.
[[nodiscard]] QString calendarHiddenCountLabel(int hidden);

// Fills a rounded rectangle (radius 0: a plain one).
void fillCalendarRoundedRect(QPainter &painter, const QRectF &rect, double radius, const VexoColor &color);

} // namespace vexo
