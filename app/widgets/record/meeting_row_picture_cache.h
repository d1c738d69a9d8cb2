#pragma once

#include <QCache>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QRect;

namespace vexo {

// Settled rows drawn once into pixmaps: a repaint blits them instead of shaping and rasterising
// their text, discs and badges again. A picture is drawn again when the row's version (its layout)
// or variant (e.g. the current-turn colouring) changed. Bounded by bytes. UI thread.
class MeetingRowPictureCache
{
public:
    explicit MeetingRowPictureCache(int maxKilobytes);

    // Draws the row at rect, first painting it with paint (at (0, 0)) when its picture is missing or stale.
    void draw(QPainter &p, const QRect &rect, const QString &key, const std::shared_ptr<const void> &version, int variant,
              const std::function<void(QPainter &)> &paint);
    void clear() { m_pictures.clear(); }

private:
    struct Picture
    {
        std::shared_ptr<const void> version;
        int variant = 0;
        QPixmap pixmap;
    };

    QCache<QString, Picture> m_pictures;
};

} // namespace vexo
