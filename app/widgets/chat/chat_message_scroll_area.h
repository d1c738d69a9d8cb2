#pragma once

#include "services/chat/chat_scroll_manager.h"

#include <QColor>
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
    // The distance from the newest end the view stands at once the range follows what changed.
    [[nodiscard]] double keptPixels() const { return m_pixels; }
    // For a list laid on one opaque colour (the page's canvas): the content paints that colour
    // itself, so when it moves (a scroll, or following a reply that grows) the drawn pixels move
    // with it and only what was uncovered or changed is painted; a row that grows paints only what
    // it added. Over anything else (a picture, a style sheet, a see-through window) the content
    // stays see-through and repaints as before.
    void setPaintsCanvas(bool paints);
    // Whether the content paints its own opaque canvas now.
    [[nodiscard]] bool paintsOwnCanvas() const { return m_canvas.isValid(); }

signals:
    // Every change of the offset, by the user or by the program.
    void offsetChanged();
    // The user moved the list (idle false) or let go of it (idle true).
    void userScrolled(bool idle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onRangeChanged(int min, int max);
    void syncCanvas();

    QWidget *m_content = nullptr;
    QWidget *m_inner = nullptr;
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_wheelIdle = nullptr;
    QPointer<QVariantAnimation> m_animation;
    double m_pixels = 0;
    bool m_dragging = false;
    bool m_keepingDistance = false;
    bool m_paintsCanvas = false;
    QColor m_canvas; // valid while the content paints its own opaque canvas
    QPointer<QWidget> m_canvasSource; // watched for a new palette
};

} // namespace vexo
