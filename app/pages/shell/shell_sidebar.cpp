/*
 * Paints and runs the shell's left column. ShellSidebar stacks ShellNavItem rows in one vertical
 * layout and turns their clicks into signals; a click by itself changes neither the selected entry
 * nor the collapsed state, which wait for setSelected and setCollapsed. applyTexts fills the
 * labels from the stored badge, account name and menu state, so the setters store first and then
 * call it. Each ShellNavItem paints its background, label, badge and focus ring itself, while the
 * icon is a child widget that syncIcon has to recolour and place when the row's state changes.
 */
#include "pages/shell/shell_sidebar.h"

#include "generated/l10n.h"
#include "pages/shell/shell_geometry.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/keyboard_focus_origin.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr int kItemHeight = 40;
constexpr int kMarkSize = 22; // the icon's box; the drawing inside is kIconSize
constexpr double kIconSize = 20;
constexpr int kMarkInset = 10;

} // namespace

ShellNavItem::ShellNavItem(QString navId, QString label, const QString &iconName, QWidget *parent)
    : QWidget(parent), m_navId(std::move(navId)), m_label(std::move(label)),
      m_icon(new VexoIcon(VexoIcons::assetPath(iconName), this))
{
    setFixedHeight(kItemHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_label);
    m_icon->setSize(kIconSize);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    syncIcon();
    // The icon keeps its colour, so a theme change has to set it again; the row's own colours are
    // looked up at paint time.
    VexoThemeScope::follow(this, [this] {
        syncIcon();
        update();
    });
}

void ShellNavItem::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    setToolTip(m_compact ? m_label : QString());
    update();
}

void ShellNavItem::setSelected(bool selected)
{
    m_selected = selected;
    syncIcon();
    update();
}

void ShellNavItem::setCompact(bool compact)
{
    m_compact = compact;
    setToolTip(compact ? m_label : QString());
    syncIcon();
    update();
}

void ShellNavItem::setBadge(const QString &badge)
{
    m_badge = badge;
    update();
}

void ShellNavItem::setIconFlipped(bool flipped)
{
    m_iconFlipped = flipped;
    syncIcon();
}

VexoColor ShellNavItem::foreground() const
{
    const VexoColors &c = vexo(this);
    return m_selected || m_hovered ? c.textPrimary : c.textSecondary;
}

QRect ShellNavItem::markRect() const
{
    // Centred when collapsed, else at the start of the row (left-to-right coordinates).
    const int x = m_compact ? (width() - kMarkSize) / 2 : kMarkInset;
    // A 40-high row puts the box at y 9. In the collapsed sidebar a row is 60 - 2 * 8 = 44 wide,
    // which gives x 11.
    return {x, (height() - kMarkSize) / 2, kMarkSize, kMarkSize};
}

// Has to run after a change of selection, hover, compactness, flip, size or direction: the icon's
// colour and place are stored in the child and do not follow update().
void ShellNavItem::syncIcon()
{
    m_icon->setColor(foreground());
    // The icon set mirrors direction-bearing icons under right-to-left text; a flipped icon reads
    // the other direction for that.
    const Qt::LayoutDirection own = layoutDirection();
    m_icon->setLayoutDirection(m_iconFlipped ? (own == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight) : own);
    // visualRect mirrors the box under right-to-left: in a 216-wide row x 10 becomes 184.
    m_icon->setGeometry(QStyle::visualRect(layoutDirection(), rect(), markRect()));
}

void ShellNavItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncIcon();
}

void ShellNavItem::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        syncIcon();
}

QFont shellInterfaceFont(const QWidget *widget, int pixelSize, int weight)
{
    VexoTextStyle style = vexoType(widget).bodyDefault();
    style.fontSize = pixelSize;
    style.fontWeight = weight;
    return style.toFont();
}

QFont ShellNavItem::labelFont() const { return shellInterfaceFont(this, 14, m_selected ? 500 : 400); }

QFont ShellNavItem::badgeFont() const { return shellInterfaceFont(this, 10, 600); }

void ShellNavItem::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a 40-high row the shape runs from 2.5 to 37.5, which leaves a gap between the backgrounds
    // of neighbouring rows.
    const QRectF box = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    if (m_selected || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush((m_selected ? c.backgroundMark : c.backgroundInactive).toQColor());
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor fg = foreground().toQColor();
    const QRect mark = markRect();
    if (!m_compact) {
        const QFont lf = labelFont();
        p.setPen(fg);
        // In an expanded 216-wide row the icon's box ends at 31, so the label starts at 42 and is
        // 164 wide, stopping 10 short of the edge. A badge takes 36 of that and leaves 128.
        const QRect text(mark.right() + 11, 0, width() - mark.right() - 21 - (m_badge.isEmpty() ? 0 : 36), height());
        // Drawn from the label shaped before: a hover or a selection repaints without shaping it.
        m_shaped.draw(p, m_label, lf, QStyle::visualRect(layoutDirection(), rect(), text), layoutDirection());
    }
    if (!m_badge.isEmpty()) {
        const QFont bf = badgeFont();
        // Shaped again only when the text or font changed. The fixed left-to-right direction keeps
        // the plus of "99+" at its end in a right-to-left window.
        if (m_badgeLine.text() != m_badge || m_badgeLine.font() != bf || !m_badgeLine.isShaped())
            m_badgeLine = VexoShapedLine(m_badge, bf, Qt::LeftToRight);
        // Never narrower than 18; a text 17.2 wide gives 18 + 10 = 28.
        const qreal w = std::max<qreal>(18, std::ceil(m_badgeLine.width()) + 10);
        const QRectF pill = m_compact ? QRectF(mark.right() - 7, mark.top() - 6, w, 16)
                                      : QRectF(width() - w - 10, (height() - 18) / 2.0, w, 18);
        const QRectF placed = QStyle::visualRect(layoutDirection(), rect(), pill.toAlignedRect());
        p.setPen(Qt::NoPen);
        p.setBrush(c.borderFocus.toQColor());
        p.drawRoundedRect(placed, placed.height() / 2, placed.height() / 2);
        p.setPen(c.textInverse.toQColor());
        const QFontMetricsF fm(bf);
        // The point is the baseline: with a pill 18 high, ascent 10 and descent 3, it lies 2.5 +
        // 10 = 12.5 below the pill's top.
        m_badgeLine.draw(p, QPointF(placed.center().x() - m_badgeLine.width() / 2,
                                    placed.top() + (placed.height() - fm.ascent() - fm.descent()) / 2 + fm.ascent()));
    }
    if (m_keyboardFocus) {
        p.setPen(QPen(c.borderFocus.toQColor(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
    }
}

void ShellNavItem::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = KeyboardFocusOrigin::cameFromKeyboard(*event);
    update();
    // A focus handed on after a click (the clicked button hid or went disabled) does not stay here, where
    // the next Space would collapse the sidebar or switch the module.
    const bool handedOn = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Qt also gives a tab reason when it moves focus off a widget that was hidden or disabled, so
    // the reason alone does not prove a key press.
    if (handedOn && !m_keyboardFocus) {
        // Put off until the focus change is over, then checked again, as focus may have moved on
        // or come back by keyboard.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && !m_keyboardFocus)
                clearFocus();
        });
    }
}

void ShellNavItem::focusOutEvent(QFocusEvent *)
{
    m_keyboardFocus = false;
    update();
}

// A click counts on release inside the row, so dragging out before letting go cancels it.
void ShellNavItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ShellNavItem::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    syncIcon();
    update();
}

void ShellNavItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    syncIcon();
    update();
}

void ShellNavItem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        emit clicked();
    else
        QWidget::keyPressEvent(event);
}

ShellSidebar::ShellSidebar(QWidget *parent) : QWidget(parent)
{
    KeyboardFocusOrigin::install();
    auto *layout = new QVBoxLayout(this);
    // int(42.5) - 30 gives 12, the same top margin that setCollapsed sets.
    layout->setContentsMargins(10, int(ShellGeometry::titleBarHeight) - 30, 10, 14);
    layout->setSpacing(2);
    m_toggle = new ShellNavItem(QString(), QString(), QStringLiteral("sidebar-collapse"), this);
    connect(m_toggle, &ShellNavItem::clicked, this, &ShellSidebar::collapseToggled);
    layout->addWidget(m_toggle);
    layout->addSpacing(12);
    // The order here is the order on screen. Each id is what navRequested sends and what
    // moduleLabel looks up; an id it does not know would be labelled as home.
    const struct
    {
        const char *id;
        const char *icon;
    } entries[] = {{"home", "nav-home"}, {"meeting", "nav-waveform"}, {"calendar", "nav-calendar"},
                   {"translation", "live-translate"}, {"connectors", "connector"}};
    for (const auto &entry : entries) {
        auto *item = new ShellNavItem(QString::fromLatin1(entry.id), QString(), QString::fromLatin1(entry.icon), this);
        connect(item, &ShellNavItem::clicked, this, [this, id = item->navId()] { emit navRequested(id); });
        layout->addWidget(item);
        m_items << item;
    }
    // Toggle, spacing and five entries make 7, so the slot is 7, the index the stretch takes next.
    m_recentSlot = layout->count();
    layout->addStretch(1);
    m_notifications = new ShellNavItem(QString(), QString(), QStringLiteral("bell"), this);
    m_notifications->setObjectName(QStringLiteral("shellNotificationsEntry"));
    connect(m_notifications, &ShellNavItem::clicked, this, &ShellSidebar::notificationsRequested);
    m_notifications->hide();
    layout->addWidget(m_notifications);
    m_account = new ShellNavItem(QString(), QString(), QStringLiteral("user"), this);
    connect(m_account, &ShellNavItem::clicked, this, &ShellSidebar::accountMenuRequested);
    layout->addWidget(m_account);
    // Sets the first width, margins and compact state. It has to follow the creation of the
    // entries, since it uses them without a null check.
    setCollapsed(false);
    // Every label again in the window's new language.
    bindWindowTexts(this, [this](const S &) { applyTexts(); });
    VexoThemeScope::follow(this, [this] { update(); });
}

QString ShellSidebar::moduleLabel(const S &s, const QString &navId)
{
    if (navId == QLatin1String("meeting"))
        return s.navMeeting();
    if (navId == QLatin1String("calendar"))
        return s.navCalendar();
    if (navId == QLatin1String("connectors"))
        return s.navConnectors();
    if (navId == QLatin1String("translation"))
        return s.navTranslation();
    return s.navHome();
}

// Writes the labels and hints afresh from the stored state, on a language change and after a
// change of badge, account name or menu state.
void ShellSidebar::applyTexts()
{
    const S s = windowTexts(this);
    m_toggle->setLabel(m_collapsed ? s.shellExpandNavigation() : s.shellCollapseNavigation());
    for (ShellNavItem *item : m_items) {
        item->setLabel(moduleLabel(s, item->navId()));
        if (item->navId() == QLatin1String("meeting"))
            item->setAccessibleDescription(m_badgeText.isEmpty() ? QString() : s.shellMeetingBadgeSemantic(m_badgeText));
    }
    m_notifications->setLabel(s.shellNotifications());
    m_account->setLabel(m_accountName.isEmpty() ? s.shellAccountMenuLabel() : m_accountName);
    m_account->setAccessibleDescription(m_accountMenuOpen ? s.shellCloseAccountMenu() : s.shellOpenAccountMenu());
}

void ShellSidebar::setSelected(const QString &navId)
{
    for (ShellNavItem *item : m_items)
        item->setSelected(!navId.isEmpty() && item->navId() == navId);
}

void ShellSidebar::setNotificationsSelected(bool selected)
{
    m_notifications->setSelected(selected);
}

// Sets the toggle's label itself, because that is the one text that depends on this state. Rows
// become 60 - 16 = 44 or 236 - 20 = 216 wide.
void ShellSidebar::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    setFixedWidth(collapsed ? ShellGeometry::sidebarCollapsedWidth : ShellGeometry::sidebarWidth);
    layout()->setContentsMargins(collapsed ? 8 : 10, 12, collapsed ? 8 : 10, 14);
    const S s = windowTexts(this);
    m_toggle->setLabel(collapsed ? s.shellExpandNavigation() : s.shellCollapseNavigation());
    m_toggle->setCompact(collapsed);
    m_toggle->setIconFlipped(collapsed);
    for (ShellNavItem *item : m_items)
        item->setCompact(collapsed);
    m_account->setCompact(collapsed);
    m_notifications->setCompact(collapsed);
    if (m_recent)
        m_recent->setVisible(!collapsed);
}

// Takes one list, once: null or a second list is ignored, and a second list keeps its parent.
void ShellSidebar::setRecentConversations(QWidget *list)
{
    if (m_recent || !list)
        return;
    auto *box = static_cast<QVBoxLayout *>(layout());
    // The list takes the room between the module entries and the foot. The stretch stays behind it, without
    // a share while the list is on show, so a collapsed rail that hides the list still keeps its entries
    // together at the top instead of spreading them over the height.
    list->setParent(this);
    // The list goes in at slot 7 with a stretch of 1 and pushes the spacer to 8, whose share is
    // then set to 0.
    box->insertWidget(m_recentSlot, list, 1);
    box->setStretch(m_recentSlot + 1, 0);
    m_recent = list;
    m_recent->setVisible(!m_collapsed);
}

QWidget *ShellSidebar::accountEntry() const
{
    return m_account;
}

QWidget *ShellSidebar::notificationsEntry() const
{
    return m_notifications;
}

void ShellSidebar::setAccountMenuOpen(bool open)
{
    m_accountMenuOpen = open;
    m_account->setSelected(open);
    applyTexts();
}

void ShellSidebar::setNotificationsAvailable(bool available)
{
    m_notifications->setVisible(available);
}

// 0 and negative counts give an empty text, 99 gives "99" and 100 gives "99+".
QString ShellSidebar::badgeText(int unread)
{
    if (unread <= 0)
        return {};
    return unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

// m_badgeText is stored before applyTexts, which reads it for the entry's accessible description.
void ShellSidebar::setMeetingBadge(int unread)
{
    m_badgeText = badgeText(unread);
    for (ShellNavItem *item : m_items) {
        if (item->navId() == QLatin1String("meeting"))
            item->setBadge(m_badgeText);
    }
    applyTexts();
}

void ShellSidebar::setAccountName(const QString &name)
{
    m_accountName = name;
    applyTexts();
}

void ShellSidebar::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.fillRect(rect(), c.backgroundChrome.toQColor());
    p.setPen(c.borderDefault.toQColor());
    p.drawLine(width() - 1, 0, width() - 1, height());
}

} // namespace vexo
