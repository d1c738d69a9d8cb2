/*
 * Draws box shadows as blurred rounded rectangles, each rendered once and cached as a pixmap.
 * paint goes through the list in order, so later shadows lie over earlier ones, and gets each
 * picture from shadowPixmap. That draws the shape in black, blurs its alpha and then colours it.
 * The offset is applied only when drawing and is not in the cache key, so shadows that differ in
 * offset alone share a pixmap.
 */
#include "theme/vexo_shadow_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace vexo {

namespace {

constexpr int kShadowCacheMaxEntries = 256;

// One horizontal then vertical box-blur pass over the alpha channel.
void boxBlurAlpha(QImage &img, int r)
{
    if (r <= 0)
        return;
    const int w = img.width();
    const int h = img.height();
    // Holds the unblurred alphas of one row or column, since the pixels are overwritten while the
    // window still needs the old values.
    std::vector<int> line(std::max(w, h));
    for (int pass = 0; pass < 2; ++pass) {
        const bool horizontal = pass == 0;
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto px = [&](int i) -> QRgb * {
                return reinterpret_cast<QRgb *>(img.scanLine(horizontal ? o : i)) + (horizontal ? i : o);
            };
            for (int i = 0; i < inner; ++i)
                line[i] = qAlpha(*px(i));
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < inner) ? line[i] : 0;
            // The window slides by one entering and one leaving value, so the cost does not grow
            // with r. Pixels outside count as 0: with r = 1, alphas 0 0 255 0 0 become 0 85 85 85
            // 0.
            for (int i = 0; i < inner; ++i) {
                *px(i) = qRgba(0, 0, 0, sum / (2 * r + 1));
                const int out = i - r;
                const int in = i + r + 1;
                sum += (in < inner ? line[in] : 0) - (out >= 0 ? line[out] : 0);
            }
        }
    }
}

} // namespace

QPixmap VexoShadowPainter::shadowPixmap(const QSizeF &box, double radius, const VexoShadow &shadow, double dpr)
{
    const double blur = std::max(0.0, shadow.blurRadius); // a negative blur is drawn sharp
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius)
                            .arg(blur)
                            .arg(shadow.color.argb(), 0, 16)
                            .arg(dpr);
    if (const auto it = m_cache.constFind(key); it != m_cache.cend())
        return it.value();
    const double margin = blur;
    // Room for the blur on each side: a 100 x 40 box with blur 8 at ratio 2 needs 232 x 112
    // pixels.
    const QSize device = (QSizeF(box.width() + 2 * margin, box.height() + 2 * margin) * dpr).toSize();
    QImage img(device, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // A radius of 9999 on a 200 x 40 box becomes 20, giving round ends.
        const double r = std::min(radius, std::min(box.width(), box.height()) / 2);
        p.drawRoundedRect(QRectF(margin, margin, box.width(), box.height()), r, r);
    }
    // Three box passes approximate a Gaussian whose sigma is half the blur radius.
    const int pass = int(std::lround(blur * dpr / 2.0 / 1.7));
    // Blur 8 at ratio 2 gives a pass radius of 5, so three passes spread 15 pixels, inside the
    // 16-pixel margin.
    for (int i = 0; i < 3; ++i)
        boxBlurAlpha(img, pass);
    {
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), shadow.color.toQColor());
    }
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(dpr);
    if (m_cache.size() >= kShadowCacheMaxEntries)
        m_cache.clear();
    m_cache.insert(key, pm);
    return pm;
}

void VexoShadowPainter::paint(QPainter &painter, const QRectF &box, double cornerRadius, const VexoShadowList &shadows)
{
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const VexoShadow &s : shadows) {
        if (s.color.a <= 0)
            continue;
        const QPixmap pm = shadowPixmap(box.size(), cornerRadius, s, dpr);
        // Must match the margin in shadowPixmap: a box at (10, 20) with blur 8 and offset (0, 4)
        // is drawn from (2, 16).
        const double margin = std::max(0.0, s.blurRadius);
        painter.drawPixmap(box.topLeft() + s.offset - QPointF(margin, margin), pm);
    }
}

} // namespace vexo
