#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "widgets/base/vexo_shaped_line.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vexo {

class S;
class ShellNavItem;
class VexoIcon;

// The shell's left column: collapse toggle, the module entries and the account entry at the foot.
class ShellSidebar : public QWidget
{
    Q_OBJECT

public:
    explicit ShellSidebar(QWidget *parent = nullptr);

    // The entry of the page on show; none (empty) while a page of no module entry is up.
    void setSelected(const QString &navId);
    // The notifications entry stands for its panel and the message center page alike.
    void setNotificationsSelected(bool selected);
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
    [[nodiscard]] ShellNavItem *collapseToggle() const { return m_toggle; }
    // The recent conversations between the module entries and the foot; hidden while collapsed.
    void setRecentConversations(QWidget *list);
    [[nodiscard]] QWidget *recentConversations() const { return m_recent; }

    [[nodiscard]] static QString badgeText(int unread);
    // The label of a module's entry (home for ids the shell does not know).
    [[nodiscard]] static QString moduleLabel(const S &s, const QString &navId);

signals:
    void navRequested(const QString &navId);
    void collapseToggled();
    void accountMenuRequested();
    void notificationsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTexts();

    QList<ShellNavItem *> m_items;
    ShellNavItem *m_toggle = nullptr;
    ShellNavItem *m_account = nullptr;
    ShellNavItem *m_notifications = nullptr;
    QWidget *m_recent = nullptr;
    int m_recentSlot = 0;
    bool m_collapsed = false;
    bool m_accountMenuOpen = false;
    QString m_accountName;
    QString m_badgeText;
};

// One entry of the sidebar: an icon of the app's set, a label (hidden when collapsed) and an
// optional badge. The icon takes the label's colour.
// The window's interface font at a pixel size and weight, for text the shell paints itself: the
// root's font never reaches widgets under its style sheet, whose own font() is the application's
// default family (and its fallbacks, Japanese forms for Chinese text).
[[nodiscard]] QFont shellInterfaceFont(const QWidget *widget, int pixelSize, int weight);

class ShellNavItem : public QWidget
{
    Q_OBJECT

public:
    // iconName: the asset's name in the icon set ("nav-home").
    ShellNavItem(QString navId, QString label, const QString &iconName, QWidget *parent = nullptr);

    [[nodiscard]] const QString &navId() const { return m_navId; }
    [[nodiscard]] const QString &label() const { return m_label; }
    void setLabel(const QString &label);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setCompact(bool compact);
    void setBadge(const QString &badge);
    [[nodiscard]] VexoIcon *icon() const { return m_icon; }
    // Points the icon the other way (the collapse toggle's expand state).
    void setIconFlipped(bool flipped);
    // The fonts the label and the badge are painted in.
    [[nodiscard]] QFont labelFont() const;
    [[nodiscard]] QFont badgeFont() const;
    // The focus ring shows: the entry has a focus the keyboard brought.
    [[nodiscard]] bool showsFocusRing() const { return m_keyboardFocus; }
    // How many times the label has been shaped for painting: a hover or a selection shapes none.
    [[nodiscard]] int labelShapes() const { return m_shaped.shapes(); }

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
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] QRect markRect() const;
    // Label and icon colour: primary when selected or hovered, secondary otherwise.
    [[nodiscard]] VexoColor foreground() const;
    void syncIcon();

    QString m_navId;
    QString m_label;
    VexoIcon *m_icon = nullptr;
    bool m_iconFlipped = false;
    QString m_badge;
    bool m_selected = false;
    bool m_compact = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false; // the ring shows for keyboard focus only
    VexoElidedLine m_shaped;
    VexoShapedLine m_badgeLine;
};

} // namespace vexo
