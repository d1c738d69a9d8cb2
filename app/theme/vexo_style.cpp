/*
 * Draws and measures text fields, text views, scroll bars, menus and tooltips from the theme scope
 * a widget sits under, and hands the rest to the base style. An override first tests the element
 * or widget kind, then asks styledTheme() for the theme; null falls through to QProxyStyle.
 * Measuring and painting share helpers for insets, menu metrics and scroll bar parts, so changing
 * one of these moves both the reserved space and what is drawn in it. The theme is looked up anew
 * on each call and not kept, but menus and tooltips also get palette and font set on them through
 * restylePopup(), which must run again after a theme switch.
 */
#include "theme/vexo_style.h"

#include "theme/vexo_theme_scope.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOption>
#include <QTextBrowser>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// Rounds to the nearest pixel with halves away from zero, so 2.5 becomes 3; theme measures are
// doubles while Qt's rects and margins are whole.
int stylePx(double v) { return int(std::lround(v)); }

// Scroll bars: thin, rounded, without arrows.
constexpr int kStyleScrollBarExtent = 10;
constexpr int kStyleScrollBarMargin = 2;
// Half the handle's thickness, 10 - 2 * 2 = 6, so its ends are semicircles; revisit it when the
// extent or the margin changes.
constexpr int kStyleScrollHandleRadius = 3;
// Also reported as PM_ScrollBarSliderMin, so Qt's idea of the smallest handle agrees with the
// painted one.
constexpr int kStyleScrollHandleMin = 24;
// Room a menu item gives a shortcut after its text, and the check or icon column.
constexpr int kStyleMenuShortcutGap = 12;
constexpr int kStyleMenuColumnGap = 4;
constexpr int kStyleMenuCheckSize = 10;
// Qt drew a corner beyond 16 stylePx as a square one; the look stays capped there.
constexpr double kStyleRadiusCap = 16;

// Null, for no widget or no scope above it, is the signal to keep the base look. The pointer leads
// into the scope's own theme, so use it within the call and don't store it.
const VexoThemeData *styledTheme(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const VexoThemeScope *scope = VexoThemeScope::of(widget);
    return scope ? &scope->theme() : nullptr;
}

// A frame without its widget (the menu's) still paints into it.
const QWidget *styledPaintTarget(const QWidget *widget, const QPainter *painter)
{
    // The device type makes the cast below valid. Painting into a pixmap without a widget still
    // yields null, and with it the base look.
    if (widget || !painter || !painter->device() || painter->device()->devType() != QInternal::Widget)
        return widget;
    return static_cast<const QWidget *>(painter->device());
}

// The browser kind is separate from text because a view gets neither box nor inset, while an
// editable box gets both.
enum class StyledFieldKind { none, line, text, browser };

StyledFieldKind styledFieldKind(const QWidget *widget)
{
    if (!widget)
        return StyledFieldKind::none;
    // Must come before the QTextEdit test: QTextBrowser derives from QTextEdit and would otherwise
    // be taken for an editable box.
    if (qobject_cast<const QTextBrowser *>(widget))
        return StyledFieldKind::browser;
    if (qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
        return StyledFieldKind::text;
    if (qobject_cast<const QLineEdit *>(widget))
        return StyledFieldKind::line;
    return StyledFieldKind::none;
}

// QTipLabel is private to Qt, so there is no type to cast to and the class name is compared
// instead.
bool isStyledToolTip(const QWidget *widget) { return widget && widget->inherits("QTipLabel"); }

// The field's border plus its padding on each side.
QMargins styledFieldInset(const VexoThemeData &theme)
{
    // The 1 is the border's pen width in paintStyledFieldBox(). With a card inset of 12 and a
    // related spacing of 8 the margins are 13 and 9.
    const int h = 1 + stylePx(theme.foundation.spaceInsetCard);
    const int v = 1 + stylePx(theme.foundation.spaceStackRelated);
    return {h, v, h, v};
}

void paintStyledFieldBox(QPainter *painter, const QRect &rect, const VexoThemeData &theme, const QStyle::State state)
{
    const VexoColors &c = theme.colors;
    const bool enabled = state & QStyle::State_Enabled;
    // A disabled field keeps the default border even if its state carries focus.
    const QColor border = enabled && (state & QStyle::State_HasFocus) ? c.borderFocus.toQColor() : c.borderDefault.toQColor();
    // A 1 px pen is centred on its path. For a rect 100 wide the path runs from 0.5 to 99.5 and
    // the stroke covers 0 to 100; without the inset half of it would fall outside the rect.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the shorter side is the largest radius at which two corners still fit. A shape of 20 on
    // a box 29 high gives min(20, 16, 14.5) = 14.5.
    const double radius = std::min({theme.foundation.shapeControlDefault, kStyleRadiusCap, box.height() / 2, box.width() / 2});
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(border, 1));
    painter->setBrush(enabled ? c.backgroundSurface.toQColor() : c.backgroundInactive.toQColor());
    painter->drawRoundedRect(box, radius, radius);
    painter->restore();
}

// Where a scroll bar's parts lie: the track is the bar less its margin, the handle in it.
QRect styledScrollBarPart(const QStyleOptionSlider &bar, QStyle::SubControl sub)
{
    // Everything up to the return is computed left to right; mirroring happens once, at the end.
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QRect track = bar.rect.adjusted(kStyleScrollBarMargin, kStyleScrollBarMargin, -kStyleScrollBarMargin, -kStyleScrollBarMargin);
    const int length = horizontal ? track.width() : track.height();
    int handle = length;
    // With nothing to scroll the handle keeps the full track length.
    if (bar.maximum != bar.minimum) {
        // In 64 bits, since the distance between two int limits can exceed an int, as can the
        // product below.
        const qint64 range = qint64(bar.maximum) - bar.minimum;
        // The handle takes the page's share of the whole content: track 200, range 300 and page
        // 100 give 200 * 100 / 400 = 50. A page of 10 would give 6, which is raised to 24.
        handle = int(qint64(bar.pageStep) * length / (range + bar.pageStep));
        if (handle < kStyleScrollHandleMin || range > INT_MAX / 2)
            handle = kStyleScrollHandleMin;
        // On a bar shorter than the minimum the handle shrinks to the track instead of sticking
        // out of it.
        handle = std::min(handle, length);
    }
    // The handle travels over the track length it doesn't fill. With track 200 and handle 50 that
    // is 150, so position 150 in a range of 0 to 300 starts it 75 px in; upsideDown counts from
    // the other end.
    const int start = (horizontal ? track.left() : track.top())
        + QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, std::max(0, length - handle),
                                          bar.upsideDown);
    const QRect handleRect = horizontal ? QRect(start, track.top(), handle, track.height())
                                        : QRect(track.left(), start, track.width(), handle);
    QRect part;
    // Sub-page, handle and add-page share the edges start and start + handle, so they cover the
    // track without gap or overlap.
    switch (sub) {
    case QStyle::SC_ScrollBarSlider:
        part = handleRect;
        break;
    case QStyle::SC_ScrollBarGroove:
        part = track;
        break;
    case QStyle::SC_ScrollBarSubPage:
        part = horizontal ? QRect(track.left(), track.top(), start - track.left(), track.height())
                          : QRect(track.left(), track.top(), track.width(), start - track.top());
        break;
    case QStyle::SC_ScrollBarAddPage: {
        // QRect::right() is the last pixel inside, hence the + 1. A track from 2 with width 200
        // has right() 201; a handle ending at 152 leaves 201 + 1 - 152 = 50.
        const int end = start + handle;
        part = horizontal ? QRect(end, track.top(), track.right() + 1 - end, track.height())
                          : QRect(track.left(), end, track.width(), track.bottom() + 1 - end);
        break;
    }
    default: // no arrows, no first and last buttons
        break;
    }
    // Mirrors the part inside the bar for right-to-left layouts. A vertical bar is unaffected, its
    // margins being equal on both sides.
    return QStyle::visualRect(bar.direction, bar.rect, part);
}

// Filled by position in styledMenuMetrics(). The fields are all int, so reordering them would swap
// values without an error.
struct StyledMenuMetrics
{
    int padH, padV, radius, separatorMargin;
};

StyledMenuMetrics styledMenuMetrics(const VexoThemeData &theme)
{
    const VexoFoundation &f = theme.foundation;
    return {stylePx(f.spaceInsetControl), stylePx(f.spaceStackRelated), stylePx(f.shapeDetail), stylePx(f.spaceInlineTight)};
}

// The check or icon column of a menu's items, when any of them has one.
int styledMenuColumn(const QStyleOptionMenuItem &item)
{
    // Decided by menu-wide values and not by the item's own icon, so items without a mark are
    // indented too and the texts line up.
    if (!item.menuHasCheckableItems && item.maxIconWidth <= 0)
        return 0;
    // With icons 16 wide the column is 16 + 4 = 20; with check marks alone it is 10 + 4 = 14.
    return std::max(item.maxIconWidth, kStyleMenuCheckSize) + kStyleMenuColumnGap;
}

// The base style's check mark or arrow, in the item's ink.
void drawMenuIndicator(const QStyle *base, QStyle::PrimitiveElement element, const QStyleOptionMenuItem &item,
                       const QRect &rect, const QColor &ink, QPainter *painter, const QWidget *widget)
{
    // Works on a copy, as the caller's option is const and still describes the whole item.
    QStyleOptionMenuItem option = item;
    option.rect = rect;
    // Selected is dropped so that the base style doesn't switch to its highlight colours; On makes
    // it treat the mark as set.
    option.state = (item.state & ~QStyle::State_Selected) | QStyle::State_On;
    // Styles differ in the role they take the mark's colour from, so the likely ones all get the
    // ink.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        option.palette.setColor(role, ink);
    base->drawPrimitive(element, &option, painter, widget);
}

// Paints one item over the panel that PE_PanelMenu has drawn: highlight, then icon or check mark,
// then text, shortcut and submenu arrow. The base style is used just for the indicators.
void paintStyledMenuItem(const QStyle *base, const QStyleOptionMenuItem &item, QPainter *painter,
                         const VexoThemeData &theme, const QWidget *widget)
{
    const VexoColors &c = theme.colors;
    const StyledMenuMetrics m = styledMenuMetrics(theme);
    if (item.menuItemType == QStyleOptionMenuItem::EmptyArea)
        return;
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // Centres the line in the height sizeFromContents() gives a separator: a margin of 4 makes
        // 9 px, and 9 / 2 = 4 leaves 4 px above and below.
        const int y = item.rect.top() + item.rect.height() / 2;
        painter->fillRect(QRect(item.rect.left(), y, item.rect.width(), 1), c.borderDefault.toQColor());
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool enabled = item.state & QStyle::State_Enabled;
    // A disabled item shows no highlight even when the keyboard selection stands on it.
    if (enabled && (item.state & QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.actionAccentSoft.toQColor());
        painter->drawRoundedRect(QRectF(item.rect), m.radius, m.radius);
    }
    const QColor ink = enabled ? c.textPrimary.toQColor() : c.textDisabled.toQColor();
    // Takes off the padding that sizeFromContents() added.
    const QRect inner = item.rect.adjusted(m.padH, m.padV, -m.padH, -m.padV);
    const int column = styledMenuColumn(item);
    // The check or icon stands at the item's leading edge, the text after the padding and the column.
    const QRect mark = QStyle::visualRect(item.direction, item.rect,
                                          QRect(item.rect.left(), item.rect.top(), std::max(kStyleMenuCheckSize, item.maxIconWidth),
                                                item.rect.height()));
    // Icon and check mark share one column, so an item that has an icon shows that and no check
    // mark.
    if (!item.icon.isNull()) {
        // Bounded by the padded height, so a large icon can't spill into the neighbouring items.
        // The size is in logical pixels; the device-pixel ratio passed along keeps the pixmap
        // sharp on dense screens.
        const int size = std::min(item.maxIconWidth > 0 ? item.maxIconWidth : kStyleMenuCheckSize, inner.height());
        const QPixmap pixmap = item.icon.pixmap(QSize(size, size), painter->device()->devicePixelRatioF(),
                                                enabled ? QIcon::Normal : QIcon::Disabled);
        painter->drawPixmap(QStyle::alignedRect(item.direction, Qt::AlignCenter, QSize(size, size), mark), pixmap);
    } else if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked) {
        drawMenuIndicator(base, QStyle::PE_IndicatorMenuCheckMark, item, mark, ink, painter, widget);
    }
    // The column is cut from the left before mirroring, so in a right-to-left menu the space ends
    // up on the right.
    const QRect textRect = QStyle::visualRect(item.direction, item.rect, inner.adjusted(column, 0, 0, 0));
    QString text = item.text;
    QString shortcut;
    // Qt puts the shortcut behind a tab in the item's text: "Open\tCtrl+O" splits into "Open" and
    // "Ctrl+O".
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
        shortcut = text.mid(tab + 1);
        text = text.left(tab);
    }
    painter->setFont(item.font);
    painter->setPen(ink);
    const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    painter->drawText(textRect, flags | int(QStyle::visualAlignment(item.direction, Qt::AlignLeft)), text);
    // Uses the same rectangle as the text but the opposite edge; the shortcut gap added in
    // sizeFromContents() helps keep the two apart.
    if (!shortcut.isEmpty())
        painter->drawText(textRect, flags | int(QStyle::visualAlignment(item.direction, Qt::AlignRight)), shortcut);
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        // Pointing where the submenu opens, in the trailing padding.
        const QRect box = QStyle::visualRect(item.direction, item.rect,
                                             QRect(item.rect.right() + 1 - m.padH, item.rect.top(), m.padH, item.rect.height()));
        drawMenuIndicator(base,
                          item.direction == Qt::RightToLeft ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight,
                          item, box, ink, painter, widget);
    }
    painter->restore();
}

} // namespace

VexoStyle::VexoStyle(QStyle *base) : QProxyStyle(base) {}

void VexoStyle::install()
{
    // The instance test comes first, so style() is asked only once a widgets application exists.
    // With a plain core application, or with none, nothing happens.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || qobject_cast<VexoStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new VexoStyle()); // owned by the application
}

void VexoStyle::polish(QWidget *widget)
{
    // The base style goes first, so whatever it sets on the widget is overridden by the theme
    // below and not the other way round.
    QProxyStyle::polish(widget);
    // With the viewport's own fill off, the parent's surface shows through the text. Outside a
    // theme the fill stays as it was.
    if (auto *browser = qobject_cast<QTextBrowser *>(widget)) {
        // A text view lies on whatever surface holds it.
        if (styledTheme(browser))
            browser->viewport()->setAutoFillBackground(false);
        return;
    }
    // Starts from the widget's present palette and font. For widgets that are neither menu nor
    // tooltip this does nothing, so the result isn't needed.
    restylePopup(widget, widget->palette(), widget->font());
}

// Takes palette and font by value and overwrites the themed roles in these copies, so the roles it
// doesn't name keep the caller's colours.
bool VexoStyle::restylePopup(QWidget *popup, QPalette palette, QFont font)
{
    const bool menu = qobject_cast<QMenu *>(popup);
    const bool tip = isStyledToolTip(popup);
    // The scope is searched only for menus and tooltips, as polish() sends other widgets through
    // here too.
    const VexoThemeData *theme = menu || tip ? styledTheme(popup) : nullptr;
    if (!theme)
        return false;
    // A menu keeps these margins unchanged; its padding comes from pixelMetric(). Only a tooltip
    // replaces them.
    QMargins margins = popup->contentsMargins();
    if (tip) {
        // A tip is a window of its own: the window's palette does not reach it.
        for (const auto role : {QPalette::ToolTipBase, QPalette::Window})
            palette.setColor(role, theme->colors.actionPrimary.toQColor());
        for (const auto role : {QPalette::ToolTipText, QPalette::WindowText})
            palette.setColor(role, theme->colors.textInverse.toQColor());
        font = theme->textTheme.bodySmall.toFont();
        const int h = stylePx(theme->foundation.spaceStackRelated);
        const int v = stylePx(theme->foundation.spaceInlineTight);
        margins = QMargins(h, v, h, v);
    } else {
        // Corners outside the rounded panel show the menu's window colour.
        palette.setColor(QPalette::Window, theme->colors.backgroundElevated.toQColor());
        font = theme->textTheme.bodyMedium.toFont();
    }
    // Only what differs is set: an unchanged look sends the popup no change events.
    if (popup->palette() != palette || !popup->testAttribute(Qt::WA_SetPalette))
        popup->setPalette(palette);
    // A font that matches merely by inheritance is set all the same: the attribute then marks it
    // as the popup's own, so a later change in its parent doesn't replace it. The palette test
    // above works alike.
    if (popup->font() != font || !popup->testAttribute(Qt::WA_SetFont))
        popup->setFont(font);
    if (popup->contentsMargins() != margins)
        popup->setContentsMargins(margins);
    return true;
}

int VexoStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // The metric first: this is asked for often, the theme only where it answers.
    switch (metric) {
    case PM_ScrollBarExtent:
    case PM_ScrollBarSliderMin:
        if (styledTheme(widget))
            return metric == PM_ScrollBarExtent ? kStyleScrollBarExtent : kStyleScrollHandleMin;
        break;
    // The panel width of 1 is the border drawn for PE_PanelMenu; the two inner margins keep the
    // items off it.
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        if (qobject_cast<const QMenu *>(widget)) {
            if (const VexoThemeData *theme = styledTheme(widget))
                return metric == PM_MenuPanelWidth ? 1 : stylePx(theme->foundation.spaceInlineTight);
        }
        break;
    case PM_ToolTipLabelFrameWidth:
        if (isStyledToolTip(widget)) {
            if (const VexoThemeData *theme = styledTheme(widget))
                return stylePx(theme->foundation.spaceStackRelated);
        }
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// Answers for themed popups alone. An opacity of 255 is fully opaque, so the tooltip's colour
// isn't mixed with what lies behind it.
int VexoStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                         QStyleHintReturn *returned) const
{
    switch (hint) {
    case SH_ToolTipLabel_Opacity:
        if (isStyledToolTip(widget) && styledTheme(widget))
            return 255;
        break;
    case SH_Menu_Mask: // the panel's corners are painted, not cut
        if (qobject_cast<const QMenu *>(widget) && styledTheme(widget))
            return 0;
        break;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

QSize VexoStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                  const QWidget *widget) const
{
    // Must add what subElementRect() takes away, or the text is cut or floats. Text of 100 x 16
    // with margins 13 and 9 makes a field of 126 x 34. A line width of 0 means a frameless input,
    // which is left to the base style.
    if (type == CT_LineEdit && styledFieldKind(widget) == StyledFieldKind::line) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (const VexoThemeData *theme = styledTheme(widget); theme && frame && frame->lineWidth > 0)
            return size.grownBy(styledFieldInset(*theme));
    }
    // The base style isn't asked for menu items, so its own padding doesn't add to the theme's.
    if (type == CT_MenuItem && qobject_cast<const QMenu *>(widget)) {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (const VexoThemeData *theme = styledTheme(widget); theme && item) {
            const StyledMenuMetrics m = styledMenuMetrics(*theme);
            // One pixel of line with the margin above and below; paintStyledMenuItem() relies on
            // this height to centre it.
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return {size.width(), 1 + 2 * m.separatorMargin};
            QSize out = size;
            if (item->text.contains(u'\t'))
                out.rwidth() += kStyleMenuShortcutGap;
            out.rwidth() += styledMenuColumn(*item);
            // For text of 80 x 16 with a shortcut, icons 16 wide and padding 8 and 6, the width is
            // 80 + 12 + 20 + 16 = 128 and the height 16 + 12 = 28.
            return {out.width() + 2 * m.padH, out.height() + 2 * m.padV};
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect VexoStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    const StyledFieldKind kind = styledFieldKind(widget);
    // The inverse of the CT_LineEdit case in sizeFromContents(), under the same frame condition;
    // change the two together.
    if (element == SE_LineEditContents && kind == StyledFieldKind::line) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (const VexoThemeData *theme = styledTheme(widget); theme && frame && frame->lineWidth > 0)
            return option->rect.marginsRemoved(styledFieldInset(*theme));
    }
    // Both elements ask for the area inside a frame and get the same answer. A text box of 200 x
    // 100 with margins 13 and 9 keeps 174 x 82 for its contents.
    if ((element == SE_ShapedFrameContents || element == SE_FrameContents)
        && (kind == StyledFieldKind::text || kind == StyledFieldKind::browser)) {
        if (const VexoThemeData *theme = styledTheme(widget)) {
            // An editable text box is a field whatever its frame shape; a text view is bare.
            return kind == StyledFieldKind::browser ? option->rect : option->rect.marginsRemoved(styledFieldInset(*theme));
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

// Qt's hit testing asks here where the handle lies, and drawComplexControl() paints from the same
// function, so the pointer grabs what is seen.
QRect VexoStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                const QWidget *widget) const
{
    if (control == CC_ScrollBar) {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (bar && styledTheme(widget))
            return styledScrollBarPart(*bar, sub);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void VexoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    // Used for the theme and the widget tests here; the base style at the end still gets the
    // widget as it was passed.
    const QWidget *painted = styledPaintTarget(widget, painter);
    // Primitives are drawn very often, so the scope is searched only for the elements handled
    // below.
    const bool ours = element == PE_PanelLineEdit || element == PE_FrameLineEdit || element == PE_PanelMenu
        || element == PE_FrameMenu || element == PE_PanelTipLabel || element == PE_FrameFocusRect;
    if (const VexoThemeData *theme = ours ? styledTheme(painted) : nullptr) {
        switch (element) {
        case PE_PanelLineEdit:
            if (styledFieldKind(painted) == StyledFieldKind::line) {
                // A frameless input returns without drawing anything: it lies bare on its parent,
                // and the base style must not add a panel.
                const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
                if (frame && frame->lineWidth > 0)
                    paintStyledFieldBox(painter, option->rect, *theme, option->state);
                return;
            }
            break;
        case PE_FrameLineEdit:
            if (styledFieldKind(painted) == StyledFieldKind::line)
                return; // drawn with the panel
            break;
        case PE_PanelMenu:
            if (qobject_cast<const QMenu *>(painted)) {
                const VexoColors &c = theme->colors;
                // Inset by half a pixel as in paintStyledFieldBox(), so the border stays within
                // the 1 px that PM_MenuPanelWidth reserves.
                const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
                const double radius = std::min({theme->foundation.shapeOverlayDialog, kStyleRadiusCap, box.height() / 2});
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(QPen(c.borderDefault.toQColor(), 1));
                painter->setBrush(c.backgroundElevated.toQColor());
                painter->drawRoundedRect(box, radius, radius);
                painter->restore();
                return;
            }
            break;
        case PE_FrameMenu:
            if (qobject_cast<const QMenu *>(painted))
                return; // drawn with the panel
            break;
        case PE_PanelTipLabel:
            if (isStyledToolTip(painted)) {
                // The same colour restylePopup() sets as the tooltip's base, which its text colour
                // is paired with.
                painter->fillRect(option->rect, theme->colors.actionPrimary.toQColor());
                return;
            }
            break;
        case PE_FrameFocusRect:
            if (styledFieldKind(painted) != StyledFieldKind::none)
                return; // the field's border shows its focus
            break;
        default:
            break;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void VexoStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    // The widget kind is tested before the theme, so a plain frame or another control costs no
    // scope search.
    const bool ours = (element == CE_ShapedFrame && styledFieldKind(widget) != StyledFieldKind::none)
        || ((element == CE_MenuItem || element == CE_MenuEmptyArea) && qobject_cast<const QMenu *>(widget));
    if (const VexoThemeData *theme = ours ? styledTheme(widget) : nullptr) {
        switch (element) {
        case CE_ShapedFrame:
            switch (styledFieldKind(widget)) {
            case StyledFieldKind::browser:
                return; // borderless
            // Drawn whatever frame shape the box has, matching subElementRect(), which insets its
            // contents just as unconditionally.
            case StyledFieldKind::text:
                paintStyledFieldBox(painter, option->rect, *theme, option->state);
                return;
            default:
                break;
            }
            break;
        case CE_MenuItem:
        case CE_MenuEmptyArea:
            if (qobject_cast<const QMenu *>(widget)) {
                // Passes the base style and not this one, so the check mark and arrow don't run
                // through drawPrimitive() again. An option of another type draws nothing.
                if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option))
                    paintStyledMenuItem(baseStyle(), *item, painter, *theme, widget);
                return;
            }
            break;
        default:
            break;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void VexoStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                   const QWidget *widget) const
{
    // A null theme covers three cases at once: another control, an option of the wrong type and a
    // widget outside any theme.
    const auto *bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider *>(option) : nullptr;
    const VexoThemeData *theme = bar ? styledTheme(widget) : nullptr;
    if (!theme) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The track stays clear; only the handle is drawn, lighter while the pointer is on it.
    const QRect handle = styledScrollBarPart(*bar, SC_ScrollBarSlider);
    // A bar no thicker than its two margins has no room for a handle.
    if (handle.isEmpty())
        return;
    // Both are needed: the pointer is over the bar and the handle is the active part. Over the
    // bare track the handle keeps its usual colour.
    const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
    const QColor fill = hovered ? theme->colors.textDisabled.toQColor() : theme->colors.borderStrong.toQColor();
    // The type is spelled out because the list mixes int and double. A handle squeezed to 4 px
    // gets a radius of 2.
    const double radius = std::min<double>({kStyleScrollHandleRadius, handle.width() / 2.0, handle.height() / 2.0});
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(handle), radius, radius);
    painter->restore();
}

} // namespace vexo
