#pragma once

#include "models/message_center_item.h"
#include "pages/message_center/message_center_states.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

#include <functional>

namespace vexo {

class MessageCenterFeed;
class MessageCenterItemRow;
class VexoButton;
class VexoSurface;

// The shell's notification panel: a card beside the sidebar's notification entry over a
// transparent barrier that closes it. Shows the first page of messages; opening one marks it
// read and follows its landing target, "view" opens the message center, and the header clears
// everything after asking.
class NotificationPanel : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(const MessageCenterItem &)> onOpen;
        std::function<void()> onViewAll;
        std::function<QDateTime()> now; // the system clock when empty
    };

    using View = MessageCenterStates::View;

    static constexpr int kWidth = 380;
    static constexpr int kMaxHeight = 540;

    // Covers window; the card's lower inner corner sits beside anchor (window coordinates): its
    // left corner in left-to-right, its right corner in right-to-left, so it opens away from the sidebar.
    NotificationPanel(MessageCenterFeed &feed, Callbacks callbacks, QWidget *window, QPoint anchor);

    [[nodiscard]] View view() const { return m_states->view(); }
    [[nodiscard]] QList<MessageCenterItemRow *> rows() const;
    [[nodiscard]] VexoButton *clearButton() const { return m_clear; }
    [[nodiscard]] QWidget *card() const;
    [[nodiscard]] bool isClosing() const { return m_closing; }

    // Closes once and goes away on the next turn of the event loop.
    void dismiss();
    void askToClear();
    void openMessage(const QString &messageId);

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void placeHeader();
    void rebuild();

    MessageCenterFeed &m_feed;
    Callbacks m_callbacks;
    QPoint m_anchor;
    QPointer<QWidget> m_previousFocus;
    bool m_closing = false;
    VexoSurface *m_card = nullptr;
    MessageCenterStates *m_states = nullptr;
    VexoButton *m_clear = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
};

} // namespace vexo
