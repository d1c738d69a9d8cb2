#pragma once

#include "generated/l10n.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vexo {

class MessageCenterFeed;
struct MessageCenterFeedState;
class VexoButton;

// The four looks of a message list: loading, failed with a retry, empty, and the list itself.
class MessageCenterStates : public QWidget
{
    Q_OBJECT

public:
    enum class View { loading, error, empty, list };

    // A catalogue text: the states say it in the window's language, also after that changes.
    using Text = QString (S::*)() const;

    struct Options
    {
        Text errorTitle = nullptr;
        Text emptyTitle = nullptr;
        Text emptyDetail = nullptr; // none: the empty look has no second line
        bool compact = false; // the panel's smaller look
        std::function<void()> onRetry;
    };

    MessageCenterStates(Options options, QWidget *parent = nullptr);

    // Items win over everything; without them the status decides.
    [[nodiscard]] static View viewFor(const MessageCenterFeedState &state);
    View showFor(const MessageCenterFeedState &state);
    [[nodiscard]] View view() const { return m_view; }
    [[nodiscard]] QWidget *errorState() const { return m_error; }
    [[nodiscard]] QWidget *emptyState() const { return m_empty; }

    // The list's scrolling column, shown while there are messages; its widget lets the
    // surface below show through.
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] QWidget *listContent() const { return m_listContent; }
    [[nodiscard]] QVBoxLayout *listLayout() const { return m_listLayout; }
    // A list that scrolls and draws its rows itself takes the scrolling column's place; the column
    // and its content go (scrollArea(), listContent() and listLayout() are none from then on).
    void setListView(QWidget *view);
    // Before rows are laid out again: the list's rows leave its layout (its stretch goes), handed to
    // the caller to place again or let go.
    [[nodiscard]] QList<QWidget *> takeListRows();
    // After: a closing stretch, and the new height made known to the scroll area.
    void finishList();

    // While a clear (or the page's mark-all) is under way the header's actions stay off.
    [[nodiscard]] bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // The header's clear button: showFor turns it on while there are messages and nothing is under way.
    void setClearButton(VexoButton *button, std::function<void()> onClear);
    // Asks whether to clear every message, the dialog and the toasts over context; not while busy.
    void askToClear(MessageCenterFeed &feed, QWidget *context);

signals:
    void busyChanged();

private:
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listView = nullptr; // the scrolling column, or the list that took its place
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    View m_view = View::loading;
    bool m_busy = false;
    QPointer<VexoButton> m_clear;
    std::function<void()> m_onClear;
};

} // namespace vexo
