/*
 * Lays out a fixed-width menu row once, in the constructor; afterwards just its colours and
 * highlight change. The tap goes to the base row, while hover is caught here and passed on to the
 * callback in the options. Hover, press and active state meet in isHighlighted, from which
 * backgroundColor picks the fill.
 */
#include "widgets/chat/composer_menu_item.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>

namespace vexo {

namespace {

constexpr double kMenuItemPressedOpacity = 0.72;
constexpr double kChevronSize = 12;

} // namespace

ComposerMenuItem::ComposerMenuItem(Options options, QWidget *parent) : VexoMenuRow(parent), m_options(std::move(options))
{
    setOnTap(m_options.onTap);
    setSemanticLabel(m_options.label);
    VexoAccessibility::setRole(this, QAccessible::MenuItem);
    setFixedWidth(kWidth);
    // Metrics come from the parent when there is one, otherwise from the row itself.
    const QWidget *scope = parent ? parent : this;
    const auto space = vexoSpace(scope);
    setMinimumHeight(rounded(vexoGeometry(scope).controlCompact()));
    auto *row = new QHBoxLayout(this); // owned by this
    const int pad = rounded(space.stackRelated());
    row->setContentsMargins(pad, 0, pad, 0);
    row->setSpacing(pad);
    auto *icon = new VexoIcon(m_options.iconAsset, this);
    icon->setSize(vexoIconSize(scope).inlineSize());
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *label = new VexoText(m_options.label, {.variant = VexoTextVariant::label, .ellipsis = true}, this);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 1);
    VexoIcon *chevron = nullptr;
    if (m_options.hasSubmenu) {
        chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), this);
        chevron->setSize(kChevronSize);
        chevron->setMatchTextDirection(true);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
    }
    // Holds plain pointers to the icon and chevron, which are children of this row and so live as
    // long as it does. The chevron is null for an entry without a submenu.
    const auto restyle = [this, icon, chevron] {
        const VexoColors &c = vexo(this);
        icon->setColor(c.textSecondary);
        if (chevron)
            chevron->setColor(c.textTertiary);
        update();
    };
    restyle();
    VexoThemeScope::follow(this, restyle);
}

void ComposerMenuItem::setActive(bool active)
{
    if (m_options.isActive == active)
        return;
    m_options.isActive = active;
    update();
}

VexoColor ComposerMenuItem::backgroundColor() const
{
    const VexoColors &c = vexo(this);
    return isHighlighted() ? c.backgroundSubtle : c.backgroundTransparent;
}

void ComposerMenuItem::enterEvent(QEnterEvent *event)
{
    VexoMenuRow::enterEvent(event);
    // Runs last, after the base class has handled the enter event, and again on each later entry,
    // even if the row is already active.
    if (m_options.onHover)
        m_options.onHover();
}

void ComposerMenuItem::onPressableStateChanged()
{
    setDrawOpacity(pressed() ? kMenuItemPressedOpacity : 1.0);
    update();
}

} // namespace vexo
