/*
 * Turns TeX formulas into images and keeps them in a size-limited cache. A caller can take a kept
 * image at once with find, or use request, which has the engine typeset the formula to SVG, draws
 * that in the wanted look and hands the image to a callback. Both build the same key from formula,
 * mode and look, so one formula has a separate image for each look.
 */
#include "widgets/chat/markdown/chat_formula_images.h"

#include "services/chat/render/chat_formula_engine.h"
#include "theme/vexo_svg_drawing.h"
#include "widgets/base/window_service_lookup.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace vexo {

namespace {

const QString kFormulaImagesName = QStringLiteral("vexo-chat-formula-images");
// MathJax's SVG output measures 1,000 viewBox units to the em.
constexpr double kFormulaUnitsPerEm = 1000.0;
// A formula drawn larger than this in either direction is not drawn (a hostile \rule or \hspace).
constexpr double kFormulaMaxSidePx = 8000.0;

} // namespace

// The cache limit is counted in KiB, and request must state the cost of each image in the same
// unit.
ChatFormulaImages::ChatFormulaImages(QWidget *root)
    : QObject(root)
    , m_engine(new ChatFormulaEngine(this))
    , m_images(int(kMaxKeptBytes >> 10))
{
    setObjectName(kFormulaImagesName);
}

ChatFormulaImages::~ChatFormulaImages() = default;

ChatFormulaImages *ChatFormulaImages::of(const QWidget *widget)
{
    return findWindowService<ChatFormulaImages>(widget, kFormulaImagesName);
}

// For 14 px, ratio 2, opaque black and inline mode, "x^2" gives "14|2|ff000000|I|x^2". The formula
// comes last, so a "|" inside it cannot be mistaken for a separator.
QString ChatFormulaImages::imageKey(const QString &tex, bool display, const ChatFormulaLook &look)
{
    return QString::number(look.fontPx) + u'|' + QString::number(look.devicePixelRatio) + u'|'
        + QString::number(look.color.rgba(), 16) + (display ? QStringLiteral("|D|") : QStringLiteral("|I|")) + tex;
}

std::optional<QImage> ChatFormulaImages::find(const QString &tex, bool display, const ChatFormulaLook &look) const
{
    if (const QImage *image = m_images.object(imageKey(tex, display, look)))
        return *image;
    return std::nullopt;
}

// Goes to the engine even if the image is already kept. A failure reaches done as a null image and
// is not cached, so a later request tries again.
void ChatFormulaImages::request(const QString &tex, bool display, const ChatFormulaLook &look, QObject *receiver,
                                std::function<void(const QImage &)> done)
{
    m_engine->typeset(tex, display, receiver,
                      [self = QPointer<ChatFormulaImages>(this), tex, display, look, done = std::move(done)](
                          const ChatFormulaSvg &result) {
                          if (!self || !result.ok()) {
                              done({});
                              return;
                          }
                          const QString key = imageKey(tex, display, look);
                          // Another request for the same formula may have drawn it while this one
                          // waited for the engine.
                          if (const QImage *kept = self->m_images.object(key)) {
                              done(*kept);
                              return;
                          }
                          const QImage image = draw(result.svg, look);
                          // The cache owns the new copy and may drop it straight away if it
                          // exceeds the limit, so done gets the local image. An 800-byte image
                          // would cost 0 KiB and is counted as 1.
                          if (!image.isNull())
                              self->m_images.insert(key, new QImage(image), int(std::max<qint64>(1, image.sizeInBytes() >> 10)));
                          done(image);
                      });
}

QImage ChatFormulaImages::draw(const QString &svg, const ChatFormulaLook &look)
{
    QString markup = svg;
    // HexRgb drops the alpha, which is applied below as the painter's opacity.
    markup.replace(QLatin1String("currentColor"), look.color.name(QColor::HexRgb));
    const std::unique_ptr<VexoSvgDrawing> renderer = vexoSvgFromData(markup.toUtf8());
    if (!renderer)
        return {};
    const QRectF box = renderer->viewBox();
    // A viewBox 2000 units wide at 16 px gives 32 logical px, and 64 image px at ratio 2. The
    // limits are checked before any pixels are allocated.
    const QSizeF logical(box.width() / kFormulaUnitsPerEm * look.fontPx, box.height() / kFormulaUnitsPerEm * look.fontPx);
    if (logical.isEmpty() || logical.width() > kFormulaMaxSidePx || logical.height() > kFormulaMaxSidePx)
        return {};
    const qreal ratio = std::max<qreal>(1, look.devicePixelRatio);
    QImage image(QSize(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(look.color.alphaF());
        renderer->render(&painter, QRectF(QPointF(0, 0), image.size()));
    }
    // Set only after painting, since the painter above works in raw pixels; set earlier, it would
    // scale the drawing by the ratio once more.
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace vexo
