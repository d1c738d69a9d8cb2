/*
 * Builds the parts of a navigation popup: a painted box around one child, and the rows, figures,
 * chevron and divider that can fill it. Spacing and colours come from the theme; constructors look
 * it up through the parent when there is one, while painting looks it up through the widget
 * itself. Menu rows and figure rows derive their columns from the same two theme measures, which
 * keeps their labels aligned, so a change to one layout needs the same change in the other.
 */
#include "widgets/base/vexo_navigation_popup.h"

#include "common/guarded_call.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_floating_shadow.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

const QWidget *themed(const QWidget *parent, const QWidget *self) { return parent ? parent : self; }

} // namespace

VexoMainNavigationPopupPanel::VexoMainNavigationPopupPanel(QWidget *child, double width, QWidget *parent)
    : QWidget(parent), m_shadows(std::make_unique<VexoShadowPainter>())
{
    VexoAccessibility::setRole(this, QAccessible::PopupMenu);
    const int inset = rounded(vexoSpace(themed(parent, this)).stackRelated());
    auto *l = new QVBoxLayout(this); // owned by this
    // Each margin adds the inner inset to the shadow margin: an inset of 8 gives 8 + 16 = 24
    // pixels between the widget's edge and the child.
    l->setContentsMargins(inset + kShadowMargin, inset + kShadowMargin, inset + kShadowMargin, inset + kShadowMargin);
    if (child) {
        child->setParent(this);
        l->addWidget(child);
    }
    // The widget is wider than the box it shows: a width of 240 gives 240 + 2 * 16 = 272, and
    // boxRect() takes the 16 off each side again.
    setFixedWidth(rounded(width) + 2 * kShadowMargin);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    VexoThemeScope::follow(this, [this] { update(); });
}

VexoMainNavigationPopupPanel::~VexoMainNavigationPopupPanel() = default;

QRectF VexoMainNavigationPopupPanel::boxRect() const
{
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void VexoMainNavigationPopupPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VexoColors &c = vexo(this);
    const double r = vexoShape(this).containerCard();
    const QRectF box = boxRect();
    // The shadow goes first so that the box covers the part of it that lies underneath.
    m_shadows->paint(p, box, r, vexoEffects(this).card);
    paintVexoPanelBox(p, box, r, c.backgroundElevated, c.borderDefault);
}

void VexoMainNavigationPopupPanel::keyPressEvent(QKeyEvent *event)
{
    if (moveVexoListFocus(this, event->key()))
        return;
    QWidget::keyPressEvent(event);
}

VexoMainNavigationPopupMenuItem::VexoMainNavigationPopupMenuItem(Options options, QWidget *parent)
    : VexoMenuRow(parent), m_options(std::move(options))
{
    VexoAccessibility::setRole(this, m_options.onTap ? QAccessible::MenuItem : QAccessible::StaticText);
    setSemanticLabel(m_options.label);
    if (m_options.onTap) {
        auto onTap = m_options.onTap;
        // The closure holds its own copy of the handler and does not reach back into the row for
        // it.
        setOnTap([onTap] { runGuarded("[VexoNavigationPopup]", "menu row", onTap); });
    }
    const QWidget *t = themed(parent, this);
    const auto space = vexoSpace(t);
    const int inset = rounded(space.stackRelated());
    setMinimumHeight(36);
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(inset);

    // The slot is added even when there is neither a leading part nor an icon, so labels start at
    // the same place in rows with and without one.
    auto *slot = new QWidget(this);
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    slot->setFixedWidth(rounded(vexoGeometry(t).controlCompact()));
    auto *slotLayout = new QHBoxLayout(slot); // owned by slot
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // A leading part wins over an icon asset; with both given, no icon is made and icon() stays
    // null.
    if (m_options.leading) {
        m_options.leading->setParent(slot);
        slotLayout->addWidget(m_options.leading, 0, Qt::AlignCenter);
    } else if (m_options.iconAsset) {
        m_icon = new VexoIcon(*m_options.iconAsset, slot);
        m_icon->setSize(vexoIconSize(t).inlineSize());
        // Shared by the first colouring and the theme callback, so both pick the danger or
        // secondary colour by the same rule.
        const auto tint = [this] {
            const VexoColors &colors = vexo(this);
            m_icon->setColor(m_options.destructive ? colors.statusDanger : colors.textSecondary);
        };
        tint();
        VexoThemeScope::follow(m_icon, tint);
        slotLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    }
    row->addWidget(slot);

    VexoText::Options lo{VexoTextVariant::nav, m_options.destructive ? VexoTextTone::danger : VexoTextTone::primary,
                         VexoTextWeight::medium};
    lo.maxLines = 1;
    lo.ellipsis = true;
    m_label = new VexoText(m_options.label, lo, this);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored keeps a long text from widening the row; the stretch of 1 gives the label whatever
    // width is left, and the ellipsis cuts the rest.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 1);
    if (m_options.trailing) {
        m_options.trailing->setParent(this);
        m_options.trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_options.trailing);
    }
    onPressableStateChanged();
}

VexoColor VexoMainNavigationPopupMenuItem::backgroundColor() const
{
    const VexoColors &c = vexo(this);
    // A row that is not interactive keeps the transparent fill even under the pointer.
    return isInteractive() && (hovered() || pressed()) ? c.backgroundMark : c.backgroundTransparent;
}

double VexoMainNavigationPopupMenuItem::stateOpacity() const { return pressed() ? kVexoOpacityPressed : 1.0; }

void VexoMainNavigationPopupMenuItem::onPressableStateChanged()
{
    setDrawOpacity(stateOpacity());
    update();
}

VexoMainNavigationPopupStatRow::VexoMainNavigationPopupStatRow(const QString &label, const QString &value,
                                                               QWidget *parent)
    : QWidget(parent), m_strip(new QWidget(this))
{
    // The strip never mirrors: the row places value and label itself for either direction.
    m_strip->setLayoutDirection(Qt::LeftToRight);
    VexoText::Options lo{VexoTextVariant::nav, VexoTextTone::secondary, VexoTextWeight::regular};
    lo.maxLines = 1;
    lo.ellipsis = true;
    m_label = new VexoText(label, lo, m_strip);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    VexoText::Options vo{VexoTextVariant::nav, VexoTextTone::tertiary, VexoTextWeight::regular};
    vo.maxLines = 1;
    m_value = new VexoText(value, vo, m_strip); // figures always read left to right
    setMinimumHeight(rounded(vexoGeometry(themed(parent, this)).controlCompact()));
    auto *outer = new QHBoxLayout(this); // owned by this
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_strip);
    // arrange() reads this layout back from the strip, so it has to be in place before the call
    // below.
    auto *row = new QHBoxLayout(m_strip); // owned by m_strip
    row->setSpacing(rounded(vexoSpace(themed(parent, this)).stackRelated()));
    arrange();
}

void VexoMainNavigationPopupStatRow::arrange()
{
    auto *row = static_cast<QHBoxLayout *>(m_strip->layout());
    // takeAt() hands over the layout item, which is deleted here; the label and the value stay
    // children of the strip and are added again below in the right order.
    while (row->count() > 0)
        delete row->takeAt(0);
    const auto space = vexoSpace(this);
    const int related = rounded(space.stackRelated());
    const int slot = rounded(vexoGeometry(this).controlCompact());
    if (isRightToLeft()) {
        // The value on the left, the label right-aligned and kept clear of the icon column on
        // the right, as the menu rows' labels are.
        row->setContentsMargins(related, 0, related, 0);
        m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_label->setContentsMargins(0, 0, slot + related, 0);
        row->addWidget(m_value);
        row->addWidget(m_label, 1);
    } else {
        // The left margin repeats a menu row's inset, icon slot and spacing: with related 8 and
        // slot 32 the label starts at 8 + 32 + 8 = 48. Right to left, the label's own margin of 40
        // and the row's 8 add up to the same 48.
        row->setContentsMargins(related + slot + related, 0, related, 0);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_label->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_label, 1);
        row->addWidget(m_value);
    }
}

void VexoMainNavigationPopupStatRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        arrange();
}

// The angle starts at its end position, so a chevron created open shows no turn.
VexoMainNavigationPopupDisclosureIcon::VexoMainNavigationPopupDisclosureIcon(bool expanded, QWidget *parent)
    : VexoIcon(QStringLiteral("assets/icons/vexo/chevron-down.svg"), parent), m_expanded(expanded),
      m_angle(expanded ? 180 : 0)
{
    setSize(12);
    setColor(vexo(themed(parent, this)).textTertiary);
    VexoThemeScope::follow(this, [this] { setColor(vexo(this).textTertiary); });
    VexoAccessibility::setRole(this, QAccessible::Graphic);
    VexoAccessibility::setExpanded(this, expanded);
    m_animation.setDuration(180);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toDouble();
        update();
    });
}

void VexoMainNavigationPopupDisclosureIcon::setExpanded(bool expanded)
{
    // Repeating the current state leaves a running turn alone.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    VexoAccessibility::setExpanded(this, expanded);
    m_animation.stop();
    // The turn starts from the angle drawn now, not from 0 or 180: closing again at 90 degrees
    // runs from 90 to 0 without a jump, still over the full 180 ms.
    m_animation.setStartValue(m_angle);
    m_animation.setEndValue(expanded ? 180.0 : 0.0);
    m_animation.start();
}

void VexoMainNavigationPopupDisclosureIcon::paintEvent(QPaintEvent *)
{
    const QPixmap pm = renderedPixmap();
    if (pm.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Size in logical pixels: a 24-pixel pixmap with a ratio of 2 counts as 12, which keeps it
    // centred on dense screens.
    const QSizeF logical = pm.deviceIndependentSize();
    // The origin moves to the widget's centre before the rotation, so the chevron turns about its
    // own middle.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    p.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), pm);
}

VexoMainNavigationPopupDivider::VexoMainNavigationPopupDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    VexoThemeScope::follow(this, [this] { update(); });
}

void VexoMainNavigationPopupDivider::paintEvent(QPaintEvent *)
{
    // If the widget is narrower than both margins, the line has no width: with a width of 10 and a
    // margin of 8, 10 - 16 = -6 becomes 0.
    const int m = int(std::lround(vexoSpace(this).stackRelated()));
    QPainter p(this);
    p.fillRect(QRect(m, 0, std::max(0, width() - 2 * m), 1), vexo(this).borderDefault.toQColor());
}

} // namespace vexo
