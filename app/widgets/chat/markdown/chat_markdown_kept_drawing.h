#pragma once

#include <QPixmapCache>
#include <QRect>

#include <functional>

class QPainter;
class QWidget;

namespace vexo {

// The drawing of one Markdown widget, kept in the pixmap cache (which drops the least used under
// its limit) once it is drawn a second time unchanged: a reply's finished blocks are painted again
// on every streamed chunk, and a kept drawing costs one copy. A first drawing (a conversation
// opened, a list scrolled) goes straight to the screen, and so does anything larger than a
// megapixel, clipped to what changed. UI thread only.
class ChatMarkdownKeptDrawing
{
public:
    ChatMarkdownKeptDrawing() = default;
    ChatMarkdownKeptDrawing(const ChatMarkdownKeptDrawing &) = delete;
    ChatMarkdownKeptDrawing &operator=(const ChatMarkdownKeptDrawing &) = delete;
    ~ChatMarkdownKeptDrawing();

    // Paints widget's dirty rectangle with painter, through draw (told the rectangle to draw and
    // whether it draws into the kept drawing) or from the kept drawing.
    void paint(QWidget &widget, QPainter &painter, const QRect &dirty,
               const std::function<void(QPainter &, const QRect &, bool kept)> &draw);
    // What the widget shows changed: the kept drawing goes.
    void forget();
    // How many times the widget was drawn since this was made (copies of the kept drawing aside).
    [[nodiscard]] int drawCount() const { return m_drawCount; }

private:
    QPixmapCache::Key m_drawn;
    int m_drawCount = 0;
    int m_drawnSinceChange = 0;
};

} // namespace vexo
