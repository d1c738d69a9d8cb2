/*
 * Paints a widget either directly or from a pixmap held under a key in the application-wide cache.
 * After a change the first paint goes straight to the painter, the second fills the pixmap, and
 * later ones copy it until forget is called, the pixel size changes or the cache drops it.
 */
#include "widgets/chat/markdown/chat_markdown_kept_drawing.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace vexo {

namespace {

// A drawing taller or wider than this (in device pixels) is drawn each time, clipped to what changed.
constexpr qint64 kMostKeptPixels = 1024 * 1024;

} // namespace

ChatMarkdownKeptDrawing::~ChatMarkdownKeptDrawing()
{
    if (m_drawn.isValid())
        QPixmapCache::remove(m_drawn);
}

void ChatMarkdownKeptDrawing::forget()
{
    m_drawnSinceChange = 0;
    if (m_drawn.isValid())
        QPixmapCache::remove(m_drawn);
    m_drawn = {};
}

void ChatMarkdownKeptDrawing::paint(QWidget &widget, QPainter &painter, const QRect &dirty,
                                    const std::function<void(QPainter &, const QRect &, bool)> &draw)
{
    const qreal ratio = widget.devicePixelRatioF();
    const QSize pixels = (QSizeF(widget.size()) * ratio).toSize();
    QPixmap drawn;
    const bool kept = m_drawn.isValid() && QPixmapCache::find(m_drawn, &drawn) && drawn.size() == pixels;
    // The limit is on the area: 2000 by 500 pixels is still kept.
    const bool keep = !kept && m_drawnSinceChange > 0 && qint64(pixels.width()) * pixels.height() <= kMostKeptPixels;
    if (!kept && !keep) {
        forget();
        ++m_drawCount;
        ++m_drawnSinceChange;
        draw(painter, dirty, false);
        return;
    }
    if (!kept) {
        drawn = QPixmap(pixels);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        {
            QPainter into(&drawn);
            // Draws the whole widget, not just the dirty part, because later paints may need any
            // of it.
            draw(into, widget.rect(), true);
        }
        ++m_drawCount;
        if (m_drawn.isValid())
            QPixmapCache::remove(m_drawn);
        m_drawn = QPixmapCache::insert(drawn);
    }
    painter.drawPixmap(QPoint(0, 0), drawn);
}

} // namespace vexo
