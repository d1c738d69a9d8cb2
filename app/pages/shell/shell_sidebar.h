#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vexo {

class VexoText;
class ShellNavItem;

// The shell's left column: collapse toggle, the module entries and the account entry at the foot.
class ShellSidebar : public QWidget
{
    Q_OBJECT

public:
    explicit ShellSidebar(QWidget *parent = nullptr);

    void setSelected(const QString &navId);
    void setCollapsed(bool collapsed);
    [[nodiscard]] bool isCollapsed() const { return m_collapsed; }
    // "1".."99" or "99+" on the recordings entry; none at 0.
    void setMeetingBadge(int unread);
    [[nodiscard]] QString meetingBadgeText() const { return m_badgeText; }
    void setAccountName(const QString &name);
    [[nodiscard]] QWidget *accountEntry() const;
    // The account entry's accessibility hint follows the menu: open it, or close it.
    void setAccountMenuOpen(bool open);
    // The notifications entry shows once the message center hosts its panel here.
    void setNotificationsAvailable(bool available);
    [[nodiscard]] QWidget *notificationsEntry() const;
    [[nodiscard]] QList<ShellNavItem *> items() const { return m_items; }

    [[nodiscard]] static QString badgeText(int unread);

signals:
    void navRequested(const QString &navId);
    void collapseToggled();
    void accountMenuRequested();
    void notificationsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ShellNavItem *> m_items;
    ShellNavItem *m_toggle = nullptr;
    ShellNavItem *m_account = nullptr;
    ShellNavItem *m_notifications = nullptr;
    bool m_collapsed = false;
    QString m_badgeText;
};

// One entry of the sidebar: a mark, a label (hidden when collapsed) and an optional badge.
class ShellNavItem : public QWidget
{
    Q_OBJECT

public:
    ShellNavItem(QString navId, QString label, QChar mark, QWidget *parent = nullptr);

    [[nodiscard]] const QString &navId() const { return m_navId; }
    [[nodiscard]] const QString &label() const { return m_label; }
    void setLabel(const QString &label);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setCompact(bool compact);
    void setBadge(const QString &badge);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

public:
    void setMark(QChar mark);

private:
    QString m_navId;
    QString m_label;
    QChar m_mark;
    QString m_badge;
    bool m_selected = false;
    bool m_compact = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false; // the ring shows for keyboard focus only
};

} // namespace vexo
