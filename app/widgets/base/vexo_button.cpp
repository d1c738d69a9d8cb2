/*
 * Builds a labelled button, a round icon button and a text link on one pressable base. In the two
 * buttons a change of look ends in restyle(), which passes the tap handler and enabled flag to the
 * base, recolours the child widgets from the theme, fixes the size and places the content;
 * onPressableStateChanged() then just sets the opacity and repaints. The labelled button paints
 * its own box and text, using the label rectangle that layoutContent() left behind, so anything
 * that moves the content has to run that first. The text link leaves drawing to a child text and
 * adds the state opacity.
 */
#include "widgets/base/vexo_button.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

void paintBox(QPainter &p, const QRectF &rect, double radius, const VexoColor &fill, const VexoColor &border,
              double borderWidth)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Caps the radius at half the shorter side, so an oversized one gives a pill: a 100x32 box
    // asked for 999 gets 16.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    // A pen is centred on its path, so the box is inset by half the stroke to keep the outline
    // inside the widget. The inset also applies when a transparent border gets no pen, which keeps
    // the box the same size across variants.
    const double half = borderWidth / 2;
    p.setPen(borderWidth > 0 && border.a > 0 ? QPen(border.toQColor(), borderWidth) : QPen(Qt::NoPen));
    p.setBrush(fill.toQColor());
    p.drawRoundedRect(rect.adjusted(half, half, -half, -half), r, r);
}

} // namespace

// ---- VexoButton ----

VexoButton::VexoButton(const QString &label, std::function<void()> onPressed, Options options, QWidget *parent)
    : VexoPressable(parent), m_label(label), m_onPressed(std::move(onPressed)), m_options(std::move(options))
{
    setSemanticLabel(label);
    // Created before the first restyle(), which colours and shows or hides it without a null
    // check.
    m_spinner = new VexoSpinner(this); // owned by this
    m_spinner->hide();
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

void VexoButton::setLabel(const QString &label)
{
    // Pages hand their labels on every refresh; only a new one restyles and re-measures.
    if (label == m_label)
        return;
    m_label = label;
    setSemanticLabel(label);
    restyle();
}

void VexoButton::setOnPressed(std::function<void()> onPressed)
{
    // A new handler alone changes no look: restyle only when the button turns on or off.
    const bool wasDisabled = isDisabled();
    m_onPressed = std::move(onPressed);
    // The old state has to be read before the handler is replaced, since isDisabled() looks at it.
    // If the button stays on, the base still holds the previous handler and needs the new one; if
    // it stays off, the base holds none, and syncTap() delivers the stored handler once the button
    // turns on.
    if (isDisabled() != wasDisabled)
        restyle();
    else if (!wasDisabled)
        setOnTap(m_onPressed);
}

void VexoButton::setOptions(const Options &options)
{
    m_options = options;
    restyle();
}

void VexoButton::setLeading(QWidget *leading)
{
    // Passing the same widget again keeps it, and passing null removes it. deleteLater() lets a
    // replaced widget finish an event it may still be handling.
    if (m_leading && m_leading != leading)
        m_leading->deleteLater();
    m_leading = leading;
    if (leading)
        leading->setParent(this);
    // Qt hides a widget when it moves to a new parent, so restyle() is also what makes the
    // accessory visible, unless the button is loading.
    restyle();
}

void VexoButton::setTrailing(QWidget *trailing)
{
    // Replaced under the same rules as the leading widget, but a trailing one stays visible while
    // loading, because the spinner takes just the leading slot.
    if (m_trailing && m_trailing != trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    if (trailing)
        trailing->setParent(this);
    restyle();
}

VexoButtonPalette VexoButton::resolvePalette(VexoButtonVariant variant, const VexoColors &c)
{
    // The values are background, border and foreground. Filled variants repeat the background as
    // the border, so no outline shows; primary leaves the switch and uses the return below it.
    switch (variant) {
    case VexoButtonVariant::accent:
        return {c.actionAccent, c.actionAccent, c.textInverse};
    case VexoButtonVariant::secondary:
        return {c.backgroundSurface, c.borderStrong, c.textPrimary};
    case VexoButtonVariant::ghost:
        return {c.backgroundTransparent, c.backgroundTransparent, c.actionAccent};
    case VexoButtonVariant::danger:
        return {c.actionDanger, c.actionDanger, c.textInverse};
    case VexoButtonVariant::confirm:
        return {c.actionConfirm, c.actionConfirm, c.textInverse};
    case VexoButtonVariant::inactive:
        return {c.backgroundInactive, c.borderDefault, c.textMeta};
    case VexoButtonVariant::primary:
        break;
    }
    return {c.actionPrimary, c.actionPrimary, c.textInverse};
}

bool VexoButton::isDisabled() const
{
    // A button switched off by its owner (setEnabled) looks off as well as ignoring the press.
    return m_options.variant == VexoButtonVariant::inactive || !m_onPressed || m_options.loading || !isEnabled();
}

VexoTextVariant VexoButton::labelVariant() const
{
    // An explicit variant wins over the size; otherwise xs and sm use the label style and larger
    // sizes the body style.
    if (m_options.textVariant)
        return *m_options.textVariant;
    const bool small = m_options.size == VexoControlSize::xs || m_options.size == VexoControlSize::sm;
    return small ? VexoTextVariant::label : VexoTextVariant::body;
}

std::optional<VexoColor> VexoButton::hoverColor() const
{
    // An empty result means hovering does not change the fill. stateOpacity() relies on that to
    // dim the button instead.
    if (!VexoHoverBackground::isEnabledOf(this) || isDisabled() || !hovered())
        return std::nullopt;
    if (m_options.variant == VexoButtonVariant::ghost)
        return vexo::vexo(this).actionAccentSoft;
    if (m_options.variant == VexoButtonVariant::secondary)
        return vexo::vexo(this).backgroundSubtle;
    return std::nullopt;
}

double VexoButton::stateOpacity() const
{
    // The order of the tests decides which state wins. Inactive comes first because its palette
    // already looks off and would otherwise be dimmed as well; pressed comes before hovered since
    // both can hold at once.
    if (m_options.variant == VexoButtonVariant::inactive)
        return 1.0;
    if (isDisabled())
        return kVexoOpacityInactive;
    if (pressed())
        return kVexoOpacityPressed;
    // Hover shows in one way at a time: a primary button has no hover fill and dims, a ghost
    // button gets a fill and stays at 1.0, and with hover backgrounds turned off the ghost dims
    // too.
    if (hovered() && !hoverColor())
        return kVexoOpacityHovered;
    return 1.0;
}

QWidget *VexoButton::leadingSlot() const
{
    // While loading the spinner stands in for the leading widget, so sizeHint() and
    // layoutContent() reckon with the spinner's width. With neither present the result is null.
    if (m_options.loading)
        return m_spinner;
    return m_leading;
}

bool VexoButton::usesEdgeLayout() const
{
    // Needs full width, edge placement and something to put at an edge; otherwise label and
    // accessories are centred as one group.
    return m_options.fullWidth && m_options.accessoryPlacement == VexoButtonAccessoryPlacement::edge &&
           (leadingSlot() || m_trailing);
}

QMargins VexoButton::effectivePadding() const
{
    if (m_options.padding)
        return *m_options.padding;
    // No vertical padding by default: boxHeight() fixes the height and the content is centred in
    // it.
    const int h = rounded(vexoSpace(this).insetCard());
    return {h, 0, h, 0};
}

QFont VexoButton::labelFont() const
{
    VexoTextStyle s = vexoType(this).forVariant(textVariantName(labelVariant()));
    s.fontWeight = textWeightValue(m_options.labelWeight.value_or(VexoTextWeight::semibold));
    return s.toFont();
}

void VexoButton::syncTap()
{
    // Handler and flag both come from isDisabled(), so a button that looks off holds no handler in
    // the base. m_onPressed keeps the real one for when it turns on again.
    setOnTap(isDisabled() ? std::function<void()>() : m_onPressed);
    setEnabledFlag(!isDisabled());
}

void VexoButton::restyle()
{
    syncTap();
    const VexoButtonPalette palette = resolvePalette(m_options.variant, vexo::vexo(this));
    // Set on the button itself for the accessories inside it to pick up, so they follow the
    // variant's foreground without being coloured one by one.
    VexoIconTheme::set(this, {vexoIconSize(this).inlineSize(), palette.foreground});
    m_spinner->setColor(palette.foreground);
    m_spinner->setVisible(m_options.loading);
    if (m_leading)
        m_leading->setVisible(!m_options.loading);
    if (m_trailing)
        m_trailing->show();
    setFixedHeight(boxHeight());
    setSizePolicy(m_options.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Label, padding or accessories may have changed the size hint, and the parent's layout has to
    // be told to ask again.
    updateGeometry();
    // Called directly because a resize event comes only when the size really changes, while a new
    // label or accessory can move the content within the same box.
    layoutContent();
    onPressableStateChanged();
}

QSize VexoButton::sizeHint() const
{
    const QMargins pad = effectivePadding();
    const int gap = rounded(vexoSpace(this).stackRelated());
    int w = pad.left() + pad.right() + labelTextWidth();
    // Each slot in use adds its width and one gap: 16 px of padding on both sides, a 50 px label,
    // a 20 px icon and a gap of 8 make 110.
    for (const QWidget *slot : {leadingSlot(), static_cast<QWidget *>(m_trailing.data())}) {
        if (slot)
            w += slot->sizeHint().width() + gap;
    }
    return {w, boxHeight()};
}

int VexoButton::boxHeight() const
{
    return m_options.height.value_or(controlHeight(m_options.size));
}

void VexoButton::resizeEvent(QResizeEvent *event)
{
    VexoPressable::resizeEvent(event);
    layoutContent();
}

void VexoButton::changeEvent(QEvent *event)
{
    VexoPressable::changeEvent(event);
    // Mirrored rectangles are worked out in layoutContent(), not while painting, so a change of
    // direction has to place everything again.
    if (event->type() == QEvent::LayoutDirectionChange)
        layoutContent();
    else if (event->type() == QEvent::EnabledChange) {
        // Switched back on, it takes presses again; a restyle while it was off had dropped them.
        syncTap();
        // isDisabled() includes isEnabled(), so the opacity has to be worked out again along with
        // the handler.
        onPressableStateChanged();
    }
}

void VexoButton::layoutContent()
{
    const QRect inner = rect().marginsRemoved(effectivePadding());
    const int gap = rounded(vexoSpace(this).stackRelated());
    QWidget *lead = leadingSlot();
    QWidget *trail = m_trailing;
    const QSize leadSize = lead ? lead->sizeHint() : QSize();
    const QSize trailSize = trail ? trail->sizeHint() : QSize();
    const int textWidth = labelTextWidth();
    // Centres on the full height, not on the padded area, so uneven vertical padding does not
    // shift the accessories.
    const int cy = height() / 2;
    // Laid out left to right, then mirrored: in right-to-left text the leading icon stands at the right.
    const auto place = [this, cy](QWidget *w, int x, QSize s) {
        if (w)
            w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, cy - s.height() / 2, s.width(), s.height())));
    };
    // Mirrors within the whole button: at a width of 200, a rectangle at x = 10 that is 20 wide
    // moves to x = 170 in right-to-left layout.
    const auto setLabelRect = [this](const QRect &logical) { m_labelRect = QStyle::visualRect(layoutDirection(), rect(), logical); };
    if (usesEdgeLayout()) {
        // The label keeps the middle whatever the accessories' widths.
        place(lead, inner.left(), leadSize);
        // QRect::right() is the last pixel inside, hence the + 1: an inner area from 16 to 183
        // puts a 20 px accessory at 164, ending on 183.
        place(trail, inner.right() + 1 - trailSize.width(), trailSize);
        // Reserves the wider accessory's room on both sides. With widths 20 and 12, a gap of 8 and
        // 168 px inside, that is 28 a side, leaving 112 px for the label.
        const int reserve = std::max(leadSize.width(), trailSize.width()) + gap;
        setLabelRect(QRect(inner.left() + reserve, 0, std::max(0, inner.width() - 2 * reserve), height()));
        return;
    }
    const int leadRoom = lead ? leadSize.width() + gap : 0;
    const int trailRoom = trail ? trailSize.width() + gap : 0;
    // The label alone gives way when room is short, down to zero; the accessories keep their size.
    const int labelWidth = std::max(0, std::min(textWidth, inner.width() - leadRoom - trailRoom));
    const int total = leadRoom + labelWidth + trailRoom;
    // Centres the group: with 168 px inside starting at 16, a 20 px icon, a gap of 8 and a 60 px
    // label total 88, so the icon starts at 56 and the label at 84. A group too wide for the space
    // starts at the inner edge.
    int x = inner.left() + std::max(0, (inner.width() - total) / 2);
    place(lead, x, leadSize);
    x += leadRoom;
    setLabelRect(QRect(x, 0, labelWidth, height()));
    x += labelWidth + (trail ? gap : 0);
    place(trail, x, trailSize);
}

void VexoButton::onPressableStateChanged()
{
    setDrawOpacity(stateOpacity());
    update();
}

void VexoButton::paintEvent(QPaintEvent *)
{
    const VexoButtonPalette palette = resolvePalette(m_options.variant, vexo::vexo(this));
    QPainter p(this);
    const double radius = m_options.radius.value_or(vexoShape(this).controlDefault());
    // Hovering swaps the background alone; border and text keep the variant's colours.
    paintBox(p, rect(), radius, hoverColor().value_or(palette.background), palette.border,
             vexoStroke(this).selectionEmphasis());
    p.setFont(labelFont());
    p.setPen(palette.foreground.toQColor());
    p.setLayoutDirection(layoutDirection()); // a label mixing scripts reads in the window's direction
    p.drawText(m_labelRect, Qt::AlignCenter, shownLabel());
}

int VexoButton::labelTextWidth() const
{
    const QFont font = labelFont();
    // Comparing the font as well as the text means a theme, size or weight change measures again
    // without an explicit reset.
    if (!m_measuredLabel || m_measuredLabel->text != m_label || m_measuredLabel->font != font) {
        // Rounded up: the whole-pixel advance can be narrower than the shaped text, which elides then.
        m_measuredLabel = MeasuredLabel{m_label, font, int(std::ceil(QFontMetricsF(font).horizontalAdvance(m_label)))};
    }
    return m_measuredLabel->width;
}

QString VexoButton::shownLabel() const
{
    // A label no wider than its room is drawn whole: eliding would only shape it once more to say so.
    if (labelTextWidth() <= m_labelRect.width())
        return m_label;
    return QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, m_labelRect.width());
}

// ---- VexoIconButton ----

VexoIconButton::VexoIconButton(const QString &iconAsset, const QString &semanticLabel,
                               std::function<void()> onPressed, Options options, QWidget *parent)
    : VexoPressable(parent), m_onPressed(std::move(onPressed)), m_options(options)
{
    setSemanticLabel(semanticLabel);
    m_icon = new VexoIcon(iconAsset, this); // owned by this
    m_spinner = new VexoSpinner(this);      // owned by this
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

void VexoIconButton::setOptions(const Options &options)
{
    if (options == m_options)
        return;
    m_options = options;
    restyle();
}

void VexoIconButton::setOnPressed(std::function<void()> onPressed)
{
    // A new handler alone changes no look: restyle only when the button turns on or off.
    const bool wasDisabled = isDisabled();
    m_onPressed = std::move(onPressed);
    // A button that stays on needs its base handler replaced here; one that stays off gets the
    // stored handler from restyle() when it turns on.
    if (isDisabled() != wasDisabled)
        restyle();
    else if (!wasDisabled)
        setOnTap(m_onPressed);
}

bool VexoIconButton::isDisabled() const { return !m_onPressed || m_options.loading; }

VexoColor VexoIconButton::foregroundColor() const
{
    return m_options.selected ? vexo::vexo(this).actionAccent : vexo::vexo(this).textSecondary;
}

VexoColor VexoIconButton::fillColor() const
{
    // Selected wins over hover, so a selected button does not change its fill under the pointer.
    if (m_options.selected)
        return vexo::vexo(this).actionAccentSoft;
    if (VexoHoverBackground::isEnabledOf(this) && hovered())
        return vexo::vexo(this).backgroundSubtle;
    return vexo::vexo(this).backgroundTransparent;
}

double VexoIconButton::stateOpacity() const
{
    if (isDisabled())
        return kVexoOpacityInactive;
    return pressed() ? kVexoOpacityPressed : 1.0;
}

void VexoIconButton::restyle()
{
    setOnTap(isDisabled() ? std::function<void()>() : m_onPressed);
    setEnabledFlag(!isDisabled());
    setSelectedState(m_options.selected);
    m_icon->setSize(m_options.iconSize.value_or(vexoIconSize(this).control()));
    m_icon->setColor(foregroundColor());
    m_spinner->setColor(foregroundColor());
    m_icon->setVisible(!m_options.loading);
    m_spinner->setVisible(m_options.loading);
    const int d = controlHeight(m_options.size);
    setFixedSize(d, d);
    // setFixedSize() sends no resize event when the size is unchanged, yet the icon's own size may
    // differ now, so the children are centred by a direct call.
    resizeEvent(nullptr);
    onPressableStateChanged();
}

QSize VexoIconButton::sizeHint() const
{
    const int d = controlHeight(m_options.size);
    return {d, d};
}

void VexoIconButton::resizeEvent(QResizeEvent *event)
{
    // restyle() passes null, which must not reach the base handler.
    if (event)
        VexoPressable::resizeEvent(event);
    // Both children are centred though one is hidden: a 20 px icon in a 36 px button sits at 8, 8.
    for (QWidget *w : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_spinner)}) {
        const QSize s = w->sizeHint();
        w->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }
}

void VexoIconButton::onPressableStateChanged()
{
    setDrawOpacity(stateOpacity());
    update();
}

void VexoIconButton::paintEvent(QPaintEvent *)
{
    const VexoColor fill = fillColor();
    // A transparent fill needs no disc; the icon or spinner is a child and draws itself.
    if (fill.a <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill.toQColor());
    p.drawEllipse(QRectF(rect()));
}

// ---- VexoTextLink ----

VexoTextLink::VexoTextLink(const QString &label, std::function<void()> onTap, Options options, QWidget *parent)
    : VexoPressable(parent)
{
    setSemanticLabel(label);
    const VexoTextTone tone = options.tone == VexoTextLinkTone::danger ? VexoTextTone::danger
                              : options.tone == VexoTextLinkTone::meta ? VexoTextTone::meta
                                                                       : VexoTextTone::accent;
    VexoText::Options text{options.variant, tone, options.weight};
    text.underline = options.appearance == VexoTextLinkAppearance::underline;
    text.maxLines = 1;
    m_text = new VexoText(label, text, this); // owned by this
    // The text covers the whole link, so without this it would receive the mouse events meant for
    // the link beneath it.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sets the first opacity, after the tap handler is in place because stateOpacity() asks
    // isInteractive().
    onPressableStateChanged();
}

double VexoTextLink::stateOpacity() const
{
    if (!isInteractive())
        return kVexoOpacityInactive;
    if (pressed())
        return kVexoOpacityPressed;
    return hovered() ? kVexoOpacityHovered : 1.0;
}

QSize VexoTextLink::sizeHint() const { return m_text->sizeHint(); }

void VexoTextLink::resizeEvent(QResizeEvent *event)
{
    VexoPressable::resizeEvent(event);
    // The link's size hint is the text's own and its policy is fixed, so the text gets the full
    // area with no padding.
    m_text->setGeometry(rect());
}

void VexoTextLink::onPressableStateChanged()
{
    setDrawOpacity(stateOpacity());
    update();
}

} // namespace vexo
