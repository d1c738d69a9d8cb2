#pragma once

#include "widgets/base/vexo_common.h"

#include <QPointer>

#include <functional>

namespace vexo {

// One row of the sidebar's recent conversations: the title, a dot while unread, the activity time
// while hovered, and a right-click menu with delete. At most one row's menu is open at a time.
class ConversationTile : public VexoPressable
{
    Q_OBJECT

public:
    static constexpr int kMenuWidth = 112;

    struct Inputs
    {
        QString title;
        bool selected = false;
        bool unread = false;
        QString meta;
    };

    ConversationTile(
        Inputs inputs, std::function<void()> onTap, std::function<void()> onDelete, QWidget *parent = nullptr);
    ~ConversationTile() override;

    // Opens the context menu at a global position, kept inside the window.
    void openMenuAt(QPoint globalPos);
    void removeMenu(bool immediate = false);
    [[nodiscard]] bool isMenuOpen() const { return m_menuOpen; }
    [[nodiscard]] QWidget *menu() const { return m_menu; }
    [[nodiscard]] bool showsUnreadDot() const;
    [[nodiscard]] bool showsMeta() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    Inputs m_inputs;
    std::function<void()> m_onTap;
    std::function<void()> m_onDelete;
    QWidget *m_dot = nullptr;
    QWidget *m_meta = nullptr;
    QPointer<QWidget> m_menu;
    bool m_menuOpen = false;
};

} // namespace vexo
