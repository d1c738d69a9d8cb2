/*
 * Draws themed chips that can be tapped and selected, and small tinted badges that only show a
 * label. Each builds its row and label in the constructor, then runs restyle, which theme changes
 * run again. New chip options and icons also pass through restyle, which sets the text style,
 * icon, margins and minimum size and ends in onPressableStateChanged for the opacity. The painters
 * resolve their colours on every paint, so none are kept that a theme change could outdate.
 */
#include "widgets/base/vexo_chip.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexo {

VexoChip::VexoChip(const QString &label, std::function<void()> onTap, Options options, QWidget *parent)
    : VexoPressable(parent), m_options(options), m_hasTap(bool(onTap))
{
    setFocusPolicy(m_hasTap ? Qt::StrongFocus : Qt::NoFocus);
    setSemanticLabel(label);
    // This can already call onPressableStateChanged, before the row and m_text exist, so that
    // method must use neither.
    setOnTap(std::move(onTap));
    setEnabledFlag(m_hasTap);
    auto *row = new QHBoxLayout(this); // owned by this
    m_text = new VexoText(label, {}, this);
    row->addWidget(m_text);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

void VexoChip::setOptions(const Options &options)
{
    m_options = options;
    restyle();
}

void VexoChip::setIcon(QWidget *icon) { placeIcon(icon, false); }

void VexoChip::setTrailingIcon(QWidget *icon) { placeIcon(icon, true); }

void VexoChip::placeIcon(QWidget *icon, bool trailing)
{
    // A chip holds one icon: a trailing one replaces a leading one and the other way round. Null
    // just removes it, and the restyle below shrinks the minimum width again.
    delete m_icon.data();
    m_icon = icon;
    if (icon) {
        icon->setParent(this);
        // Index 0 puts the icon before the label; -1 appends it after.
        static_cast<QHBoxLayout *>(layout())->insertWidget(trailing ? -1 : 0, icon);
        icon->show();
    }
    restyle();
}

VexoChipPalette VexoChip::resolvePalette(const Options &o, const VexoColors &c)
{
    // Selection is tested first, so a selected chip looks the same in the soft and the outline
    // appearance.
    if (o.selected)
        return o.compact ? VexoChipPalette{c.textPrimary, c.textPrimary, VexoTextTone::inverse}
                         : VexoChipPalette{c.actionAccentSoft, c.actionAccent, VexoTextTone::accent};
    if (o.appearance == VexoChipAppearance::soft)
        return {c.backgroundSubtle, c.backgroundTransparent, VexoTextTone::secondary};
    return {o.compact ? c.backgroundTransparent : c.backgroundSurface, c.borderDefault, VexoTextTone::secondary};
}

VexoChipPalette VexoChip::palette() const { return resolvePalette(m_options, vexo::vexo(this)); }

void VexoChip::restyle()
{
    const auto space = vexoSpace(this);
    const VexoChipPalette pal = palette();
    auto *row = static_cast<QHBoxLayout *>(layout());
    const int pad = rounded(m_options.compact ? space.insetControl() + 1 : space.insetControl());
    row->setContentsMargins(pad, 0, pad, 0);
    row->setSpacing(rounded(m_options.compact ? space.inlineTight() : space.stackRelated()));
    // Compact chips show selection by colour alone, so selecting one does not change its label's
    // weight.
    const bool semibold = !m_options.compact && m_options.selected;
    m_text->setOptions({m_options.compact ? VexoTextVariant::label : VexoTextVariant::body, pal.textTone,
                        semibold ? VexoTextWeight::semibold : VexoTextWeight::regular});
    // Another kind of widget keeps its own size and colour; only a VexoIcon is matched to the
    // text.
    if (auto *icon = qobject_cast<VexoIcon *>(m_icon.data())) {
        icon->setSize(vexoIconSize(this).inlineSize());
        icon->setColor(textToneColor(vexo::vexo(this), pal.textTone));
    }
    // Measured after the label takes its text style: measured before, the first one kept the
    // default body font's width and left room after a smaller label's text.
    row->invalidate();
    const int minHeight = m_options.compact ? rounded(vexoGeometry(this).controlCompact() - space.inlineTight()) : 36;
    // The width comes from the row, so it follows the label, icon, spacing and padding set above.
    setMinimumSize(std::max(1, row->minimumSize().width()), minHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSelectedState(m_options.selected);
    onPressableStateChanged();
}

void VexoChip::onPressableStateChanged()
{
    // Disabled wins over pressed. It depends on the handler given to the constructor, not on later
    // calls.
    setDrawOpacity(isDisabled() ? kVexoOpacityInactive : pressed() ? kVexoOpacityPressed : 1.0);
    update();
}

void VexoChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VexoChipPalette pal = palette();
    const auto shape = vexoShape(this);
    // The radius stops at half the height, where the ends are full half circles: a chip 24 high
    // gets at most 12.
    const double r = std::min(m_options.compact ? shape.controlDefault() - vexoSpace(this).inlineTight()
                                                : shape.controlDefault(),
                              height() / 2.0);
    p.setPen(QPen(pal.border.toQColor(), 1));
    p.setBrush(pal.fill.toQColor());
    // The pen is centred on the path, so half a pixel of inset keeps the border whole: at a width
    // of 80 the path runs from 0.5 to 79.5 and the line fills the first and last pixel columns.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

VexoBadge::VexoBadge(const QString &label, VexoTone tone, QWidget *parent) : QWidget(parent), m_tone(tone)
{
    // Clicks on the badge go to the widget beneath, so it can sit on a button or a row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this); // owned by this
    // The layout keeps the badge's minimum size in step with its label and margins, so restyle
    // sets no size itself.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    m_text = new VexoText(label, {VexoTextVariant::micro, VexoTextTone::primary, VexoTextWeight::semibold}, this);
    row->addWidget(m_text);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

VexoColor VexoBadge::fillColor() const { return VexoToneColors::resolve(vexo::vexo(this), m_tone).background; }

void VexoBadge::restyle()
{
    const auto space = vexoSpace(this);
    layout()->setContentsMargins(rounded(space.stackRelated()), rounded(space.inlineTight()),
                                 rounded(space.stackRelated()), rounded(space.inlineTight()));
    // Starts from the current options so that only the colour changes and the micro semibold style
    // stays.
    VexoText::Options o = m_text->options();
    o.color = VexoToneColors::resolve(vexo::vexo(this), m_tone).foreground;
    m_text->setOptions(o);
    update();
}

void VexoBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = std::min(vexoShape(this).controlDefault(), height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor().toQColor());
    // Without a pen there is no line to keep inside, so the fill takes the full rectangle.
    p.drawRoundedRect(QRectF(rect()), r, r);
}

} // namespace vexo
