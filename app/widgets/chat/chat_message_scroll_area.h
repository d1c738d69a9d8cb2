#pragma once

#include "services/chat/chat_scroll_manager.h"
#include "widgets/base/vexo_widget_row_list.h"

#include <QPointer>

class QTimer;
class QVariantAnimation;

namespace vexo {

// The messages the scroll area shows, oldest first; the list that owns the area gives them.
class ChatMessageRows
{
public:
    virtual ~ChatMessageRows() = default;
    [[nodiscard]] virtual int messageCount() const = 0;
    [[nodiscard]] virtual QString messageKey(int index) const = 0;
    // -1 for none.
    [[nodiscard]] virtual int messageIndexOf(const QString &key) const = 0;
    // The message's row widget, shown, a child of parent, to be placed at width.
    [[nodiscard]] virtual QWidget *createMessageRow(int index, QWidget *parent, int width) = 0;
    // A row widget that is no longer shown.
    virtual void releaseMessageRow(QWidget *row) = 0;
    [[nodiscard]] virtual int estimateMessageRow(int index, int width) const = 0;
    // The exact height of the message's row at width without building it, where it is known.
    [[nodiscard]] virtual std::optional<int> knownMessageRowHeight(int index, int width) const = 0;
    // The reply that is streaming in: it stays built and grows at its end.
    [[nodiscard]] virtual bool messageStreams(int index) const = 0;
    // What the message's row copies when all of it is selected, worked out without building it.
    [[nodiscard]] virtual QString messageCopiedText(int index) const = 0;
};

// The message list's scrolling column, read from its newest (bottom) end: offset 0 shows the latest
// message. The messages are the rows of a widget-row list, each built only on screen or near it,
// in a centred column at most kContentMaxWidth wide; an optional leading widget (the older-messages
// slot) stands above them. A reader at the end stays there as rows change; a reader higher up keeps
// what they see, so pages added above and rows that settle move nothing on screen. Content shorter
// than the viewport sits at the top.
class ChatMessageScrollArea : public VexoWidgetRowList, public ChatScrollPosition
{
    Q_OBJECT

public:
    static constexpr int kContentMaxWidth = 750;
    static constexpr int kBottomMarginPx = 16;

    // rows must outlive the area.
    explicit ChatMessageScrollArea(ChatMessageRows &rows, QWidget *parent = nullptr);

    // Stands above the messages as tall as it asks for, nothing while hidden; taken over.
    void setLeadingWidget(QWidget *widget);
    // The leading widget was shown, hidden or asked for another height.
    void leadingChanged();
    // The messages' changes between the two keep what the reader saw before them.
    void beginMessageChanges() { beginRowChanges(); }
    void endMessageChanges() { endRowChanges(); }
    // The messages [first, first + removed) became [first, first + inserted).
    void replaceMessages(int first, int removed, int inserted);
    // What a message shows changed while it has no row widget.
    void messageChanged(int index);
    // The row widget of a message; none while it waits far from the screen.
    [[nodiscard]] QWidget *messageWidget(int index) const;

    bool isAttached() const override;
    bool hasExtents() const override { return isAttached(); }
    double pixels() const override;
    double maxExtent() const override;
    bool isUserScrolling() const override;
    void jumpTo(double pixels) override;
    void animateTo(double pixels, int durationMs, std::function<void()> done) override;

signals:
    // Every change of the offset, by the user or by the program, but for keeping the reader's place.
    void offsetChanged();
    // The user moved the list (idle false) or let go of it (idle true).
    void userScrolled(bool idle);

protected:
    [[nodiscard]] int rowCount() const override;
    [[nodiscard]] QWidget *createRowWidget(int row, QWidget *parent) override;
    [[nodiscard]] int estimateRowHeight(int row, int width) const override;
    [[nodiscard]] std::optional<int> knownRowHeight(int row, int width) const override;
    void releaseRowWidget(QWidget *widget) override;
    [[nodiscard]] bool keepsRowWidget(int row) const override;
    [[nodiscard]] std::optional<QString> copiedRowText(int row) const override;
    [[nodiscard]] bool growsAtItsEnd(int row) const override;
    [[nodiscard]] QString rowKey(int row) const override;
    [[nodiscard]] int rowOfKey(const QString &key) const override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int firstMessageRow() const { return m_leading ? 1 : 0; }

    ChatMessageRows &m_rows;
    QPointer<QWidget> m_leading;
    QTimer *m_wheelIdle = nullptr;
    QPointer<QVariantAnimation> m_animation;
    bool m_dragging = false;
};

} // namespace vexo
