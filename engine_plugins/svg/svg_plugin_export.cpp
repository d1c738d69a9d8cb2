// The SVG plug-in: pictures and icons drawn by Qt SVG; the app opens it with its first drawing
// (theme/vexo_svg_drawing.h).

#include "app/theme/vexo_svg_drawing.h"

#include <QSvgRenderer>

namespace {

class QtSvgDrawing final : public vexo::VexoSvgDrawing
{
public:
    explicit QtSvgDrawing(std::unique_ptr<QSvgRenderer> renderer) : m_renderer(std::move(renderer)) {}

    QSize defaultSize() const override { return m_renderer->defaultSize(); }
    QRectF viewBox() const override { return m_renderer->viewBoxF(); }
    void render(QPainter *painter, const QRectF &bounds) override
    {
        if (bounds.isEmpty())
            m_renderer->render(painter);
        else
            m_renderer->render(painter, bounds);
    }

private:
    std::unique_ptr<QSvgRenderer> m_renderer;
};

} // namespace

extern "C" Q_DECL_EXPORT vexo::VexoSvgDrawing *vexo_svg_open(const QByteArray *data, const QString *path)
{
    auto renderer = data ? std::make_unique<QSvgRenderer>(*data) : std::make_unique<QSvgRenderer>(*path);
    if (!renderer->isValid())
        return nullptr;
    return new QtSvgDrawing(std::move(renderer)); // owned by the caller
}
