#pragma once

#include "services/chat/chat_scroll_manager.h"

#include <QPointer>
#include <QScrollArea>

class QHBoxLayout;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace vexo {

// The message list's scrolling column, read from its newest (bottom) end: offset 0 shows the
// latest message, and growth of the content keeps the reader's distance from that end, so pages
// added above never move what is on screen. Content shorter than the viewport sits at the top.
class ChatMessageScrollArea : public QScrollArea, public ChatScrollPosition
{
    Q_OBJECT

public:
    static constexpr int kContentMaxWidth = 750;

    explicit ChatMessageScrollArea(QWidget *parent = nullptr);

    // The column the list's rows go into (stretched to the content width).
    [[nodiscard]] QVBoxLayout *column() const { return m_column; }

    bool isAttached() const override;
    bool hasExtents() const override { return isAttached(); }
    double pixels() const override;
    double maxExtent() const override;
    bool isUserScrolling() const override;
    void jumpTo(double pixels) override;
    void animateTo(double pixels, int durationMs, std::function<void()> done) override;
    // Content between the screen and the newest end grew by delta pixels (or shrank): the reader
    // keeps looking at the same place once the range follows.
    void keepShownOver(double delta);

signals:
    // Every change of the offset, by the user or by the program.
    void offsetChanged();
    // The user moved the list (idle false) or let go of it (idle true).
    void userScrolled(bool idle);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onRangeChanged(int min, int max);

    QWidget *m_content = nullptr;
    QWidget *m_inner = nullptr;
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_wheelIdle = nullptr;
    QPointer<QVariantAnimation> m_animation;
    double m_pixels = 0;
    bool m_dragging = false;
    bool m_keepingDistance = false;
};

} // namespace vexo
