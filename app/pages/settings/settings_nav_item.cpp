/*
 * Draws and handles a single navigation row, with the label and background painted directly and
 * the icon as a child widget. setActive() changes the marked state and restyle() recolours the
 * icon to match; hover and press merely repaint. The label is kept in m_label and replaced when
 * the window's texts change, so painting does no lookup.
 */
#include "pages/settings/settings_nav_item.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace vexo {

namespace {

constexpr int kHeight = 36;
constexpr int kPadding = 8;
constexpr int kIcon = 16;

} // namespace

SettingsNavItem::SettingsNavItem(AccountMenuKey key, std::function<void()> onTap, QWidget *parent)
    : VexoPressable(parent), m_key(key), m_icon(new VexoIcon(AccountMenuConfig::iconOf(key), this))
{
    setObjectName(QStringLiteral("settingsNavItem_") + accountMenuKeyName(key));
    m_icon->setSize(kIcon);
    // Clicks on the icon must reach the row beneath it.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOnTap(std::move(onTap));
    setFixedHeight(kHeight);
    setSelectedState(false);
    bindWindowTexts(this, [this](const S &s) {
        m_label = AccountMenuConfig::labelOf(s, m_key);
        setSemanticLabel(m_label);
        update();
    });
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

void SettingsNavItem::setActive(bool active)
{
    // Lets the page call this on all rows after a change without restyling the unaffected ones.
    if (m_active == active)
        return;
    m_active = active;
    setSelectedState(active);
    restyle();
}

QSize SettingsNavItem::sizeHint() const
{
    return {200, kHeight};
}

void SettingsNavItem::onPressableStateChanged()
{
    setDrawOpacity(pressed() ? 0.68 : 1.0);
    update();
}

void SettingsNavItem::restyle()
{
    const VexoColors &c = vexo(this);
    m_icon->setColor(m_active ? c.actionAccent : c.textSecondary);
    update();
}

void SettingsNavItem::changeEvent(QEvent *event)
{
    VexoPressable::changeEvent(event);
    // A direction change does not alter the size, so no resize event would move the icon. The
    // handler ignores its argument, which makes nullptr fine.
    if (event->type() == QEvent::LayoutDirectionChange)
        resizeEvent(nullptr);
}

void SettingsNavItem::resizeEvent(QResizeEvent *)
{
    // In a row 200 wide the icon sits at x 8, y 10; right to left mirrors it to x 176.
    const QRect icon(kPadding, (height() - kIcon) / 2, kIcon, kIcon);
    m_icon->setGeometry(QStyle::visualRect(layoutDirection(), rect(), icon));
}

void SettingsNavItem::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawOpacity());
    if (m_active || hovered()) {
        p.setPen(Qt::NoPen);
        // The active colour wins over the hover colour.
        p.setBrush((m_active ? c.backgroundMark : c.backgroundSubtle).toQColor());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(m_active ? QFont::DemiBold : QFont::Normal);
    // The label starts at 32 and keeps 8 free at the end: a row 200 wide leaves it 160.
    const QRect text(kPadding + kIcon + kPadding, 0, width() - (kPadding * 3 + kIcon), height());
    const QRect visual = QStyle::visualRect(layoutDirection(), rect(), text);
    p.setPen(c.textPrimary.toQColor());
    m_shaped.draw(p, m_label, f, visual, layoutDirection());
}

} // namespace vexo
