#include "pages/shell/shell_sidebar.h"

#include "generated/l10n.h"
#include "pages/shell/shell_geometry.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kItemHeight = 40;

} // namespace

ShellNavItem::ShellNavItem(QString navId, QString label, QChar mark, QWidget *parent)
    : QWidget(parent), m_navId(std::move(navId)), m_label(std::move(label)), m_mark(mark)
{
    setFixedHeight(kItemHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_label);
    VexoThemeScope::follow(this, [this] { update(); });
}

void ShellNavItem::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    update();
}

void ShellNavItem::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ShellNavItem::setCompact(bool compact)
{
    m_compact = compact;
    setToolTip(compact ? m_label : QString());
    update();
}

void ShellNavItem::setBadge(const QString &badge)
{
    m_badge = badge;
    update();
}

void ShellNavItem::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    if (m_selected || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush((m_selected ? c.backgroundMark : c.backgroundInactive).toQColor());
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor fg = (m_selected ? c.textPrimary : c.textSecondary).toQColor();
    // The mark: a small rounded square with the module's initial, centred when collapsed.
    const qreal markSize = 22;
    const qreal markX = m_compact ? (width() - markSize) / 2 : 10;
    const QRectF mark(markX, (height() - markSize) / 2, markSize, markSize);
    p.setPen(QPen(fg, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(mark.adjusted(1, 1, -1, -1), 6, 6);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.drawText(mark, Qt::AlignCenter, QString(m_mark));
    if (!m_compact) {
        QFont lf = font();
        lf.setPixelSize(14);
        lf.setWeight(m_selected ? QFont::Medium : QFont::Normal);
        p.setFont(lf);
        p.setPen(fg);
        const QRectF text(mark.right() + 10, 0, width() - mark.right() - 20 - (m_badge.isEmpty() ? 0 : 36), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(lf).elidedText(m_label, Qt::ElideRight, int(text.width())));
    }
    if (!m_badge.isEmpty()) {
        QFont bf = font();
        bf.setPixelSize(10);
        bf.setWeight(QFont::DemiBold);
        const qreal w = std::max<qreal>(18, QFontMetrics(bf).horizontalAdvance(m_badge) + 10);
        const QRectF pill = m_compact ? QRectF(mark.right() - 8, mark.top() - 6, w, 16)
                                      : QRectF(width() - w - 10, (height() - 18) / 2, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(c.borderFocus.toQColor());
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setPen(c.textInverse.toQColor());
        p.setFont(bf);
        p.drawText(pill, Qt::AlignCenter, m_badge);
    }
    if (m_keyboardFocus) {
        p.setPen(QPen(c.borderFocus.toQColor(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
    }
}

void ShellNavItem::setMark(QChar mark)
{
    m_mark = mark;
    update();
}

void ShellNavItem::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void ShellNavItem::focusOutEvent(QFocusEvent *)
{
    m_keyboardFocus = false;
    update();
}

void ShellNavItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ShellNavItem::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ShellNavItem::leaveEvent(QEvent *)
{
    m_hovered = false;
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
    const S s = windowTexts(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, int(ShellGeometry::titleBarHeight) - 30, 10, 14);
    layout->setSpacing(2);
    m_toggle = new ShellNavItem(QString(), s.shellCollapseNavigation(), QChar(0x2039), this);
    connect(m_toggle, &ShellNavItem::clicked, this, &ShellSidebar::collapseToggled);
    layout->addWidget(m_toggle);
    layout->addSpacing(12);
    const struct
    {
        const char *id;
        QString label;
        QChar mark;
    } entries[] = {
        {"home", s.navHome(), QChar(u'+')},
        {"meeting", s.navMeeting(), QChar(u'\u25CF')},
        {"calendar", s.navCalendar(), QChar(u'#')},
        {"connectors", s.navConnectors(), QChar(u'\u2237')},
    };
    for (const auto &entry : entries) {
        auto *item = new ShellNavItem(QString::fromLatin1(entry.id), entry.label, entry.mark, this);
        connect(item, &ShellNavItem::clicked, this, [this, id = item->navId()] { emit navRequested(id); });
        layout->addWidget(item);
        m_items << item;
    }
    layout->addStretch(1);
    m_notifications = new ShellNavItem(QString(), s.shellNotifications(), QChar(u'!'), this);
    m_notifications->setObjectName(QStringLiteral("shellNotificationsEntry"));
    connect(m_notifications, &ShellNavItem::clicked, this, &ShellSidebar::notificationsRequested);
    m_notifications->hide();
    layout->addWidget(m_notifications);
    m_account = new ShellNavItem(QString(), s.shellAccountMenuLabel(), QChar(u'\u263A'), this);
    m_account->setAccessibleDescription(s.shellOpenAccountMenu());
    connect(m_account, &ShellNavItem::clicked, this, &ShellSidebar::accountMenuRequested);
    layout->addWidget(m_account);
    setCollapsed(false);
    VexoThemeScope::follow(this, [this] { update(); });
}

void ShellSidebar::setSelected(const QString &navId)
{
    for (ShellNavItem *item : m_items)
        item->setSelected(item->navId() == navId);
}

void ShellSidebar::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    const S s = windowTexts(this);
    setFixedWidth(collapsed ? ShellGeometry::sidebarCollapsedWidth : ShellGeometry::sidebarWidth);
    layout()->setContentsMargins(collapsed ? 8 : 10, 12, collapsed ? 8 : 10, 14);
    m_toggle->setLabel(collapsed ? s.shellExpandNavigation() : s.shellCollapseNavigation());
    m_toggle->setCompact(collapsed);
    m_toggle->setMark(collapsed ? QChar(0x203A) : QChar(0x2039));
    for (ShellNavItem *item : m_items)
        item->setCompact(collapsed);
    m_account->setCompact(collapsed);
    m_notifications->setCompact(collapsed);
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
    const S s = windowTexts(this);
    m_account->setAccessibleDescription(open ? s.shellCloseAccountMenu() : s.shellOpenAccountMenu());
    m_account->setSelected(open);
}

void ShellSidebar::setNotificationsAvailable(bool available)
{
    m_notifications->setVisible(available);
}

QString ShellSidebar::badgeText(int unread)
{
    if (unread <= 0)
        return {};
    return unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

void ShellSidebar::setMeetingBadge(int unread)
{
    m_badgeText = badgeText(unread);
    for (ShellNavItem *item : m_items) {
        if (item->navId() == QLatin1String("meeting")) {
            item->setBadge(m_badgeText);
            item->setAccessibleDescription(m_badgeText.isEmpty() ? QString()
                                                                 : windowTexts(this).shellMeetingBadgeSemantic(m_badgeText));
        }
    }
}

void ShellSidebar::setAccountName(const QString &name)
{
    m_account->setLabel(name.isEmpty() ? windowTexts(this).shellAccountMenuLabel() : name);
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
