#pragma once

#include "models/message_center_item.h"
#include "pages/message_center/message_center_states.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractScrollArea;

namespace vexo {

class MessageCenterFeed;
class MessageCenterList;
class VexoButton;

// The message center: every message, newest first, grouped by today, yesterday and earlier, with
// the rest loading as the list scrolls to its end. Opening a message marks it read and follows its
// landing target; the header marks all read and clears (after asking).
class MessageCenterPage : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void()> onBack;
        // Called when the user opens a message (the read mark is the page's own business).
        std::function<void(const MessageCenterItem &)> onOpen;
        std::function<QDateTime()> now; // the current time; the system clock when empty
    };

    using View = MessageCenterStates::View;

    MessageCenterPage(MessageCenterFeed &feed, Callbacks callbacks, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return m_states->view(); }
    // The painted column of headings and messages.
    [[nodiscard]] MessageCenterList *list() const { return m_list; }
    [[nodiscard]] VexoButton *markAllReadButton() const { return m_markAll; }
    [[nodiscard]] VexoButton *clearButton() const { return m_clear; }
    [[nodiscard]] QAbstractScrollArea *scrollArea() const;
    [[nodiscard]] QWidget *emptyState() const { return m_states->emptyState(); }
    [[nodiscard]] QWidget *errorState() const { return m_states->errorState(); }

    // What the retry buttons and the scroll end do.
    void retry();
    void loadMoreIfNeeded();
    void openMessage(const QString &messageId);
    void markAllRead();
    void askToClear();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    // Brings the list in line with the feed: rows it already has stay, only changed rows restyle.
    void updateList();
    enum class Footer { none, loading, failed };
    void showFooter(Footer footer);
    [[nodiscard]] QWidget *loadMoreFailedRow();
    QCoro::Task<> runMarkAllRead();
    [[nodiscard]] QDateTime now() const;

    MessageCenterFeed &m_feed;
    Callbacks m_callbacks;
    MessageCenterStates *m_states = nullptr;
    VexoButton *m_markAll = nullptr;
    VexoButton *m_clear = nullptr;
    MessageCenterList *m_list = nullptr;
    Footer m_footer = Footer::none;
};

} // namespace vexo
