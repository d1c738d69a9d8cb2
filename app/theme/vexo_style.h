#pragma once

#include <QFont>
#include <QPalette>
#include <QProxyStyle>

namespace vexo {

struct VexoThemeData;

// How the stock widgets of a window look (text inputs, text views, scroll bars, menus, tooltips),
// drawn from the theme of the window each widget belongs to, so that windows keep their own theme
// and a theme switch only repaints: no style sheet over the window, nothing re-polished. A widget
// under no theme scope keeps the base style's look. UI thread only.
class VexoStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes ownership of base; none: the platform's default style.
    explicit VexoStyle(QStyle *base = nullptr);

    // Makes a VexoStyle the application's style unless one already is.
    static void install();

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    // Gives a menu or a tooltip its window theme's look (surface colours, font, padding) over
    // palette and font, the ones it takes from its window; false, touching nothing, for other
    // widgets and outside any theme. Polishing does it, and the popup's window on a switch.
    static bool restylePopup(QWidget *popup, QPalette palette, QFont font);

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
};

} // namespace vexo
