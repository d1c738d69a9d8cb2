/*
 * Draws a row from its stored pixmap when version, variant and pixel size all match, and otherwise
 * paints it afresh and replaces the stored one.
 */
#include "widgets/record/meeting_row_picture_cache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRect>

namespace vexo {

MeetingRowPictureCache::MeetingRowPictureCache(int maxKilobytes)
{
    m_pictures.setMaxCost(maxKilobytes);
}

void MeetingRowPictureCache::draw(QPainter &p, const QRect &rect, const QString &key, const std::shared_ptr<const void> &version,
                                  int variant, const std::function<void(QPainter &)> &paint)
{
    const qreal dpr = p.device()->devicePixelRatioF();
    // In device pixels, so another screen ratio also makes a picture stale: 300 x 40 at ratio 2
    // needs 600 x 80.
    const QSize pixels = rect.size() * dpr;
    if (const Picture *picture = m_pictures.object(key); picture && picture->version == version && picture->variant == variant
                                                        && picture->pixmap.size() == pixels) {
        p.drawPixmap(rect.topLeft(), picture->pixmap);
        return;
    }
    QPixmap pixmap(pixels);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paint(painter);
    }
    // Drawn from the local pixmap, because the cache deletes at once a picture that costs more
    // than its whole limit.
    p.drawPixmap(rect.topLeft(), pixmap);
    // Four bytes a pixel: 600 x 80 costs 187. Tiny pictures still cost 1.
    const int kilobytes = std::max(1, int(qint64(pixels.width()) * pixels.height() * 4 / 1024));
    m_pictures.insert(key, new Picture{version, variant, pixmap}, kilobytes); // the cache owns it
}

} // namespace vexo
