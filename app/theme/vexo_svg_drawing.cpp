/*
 * Makes SVG drawings through an entry point looked up by name in a plug-in library, passing either
 * data or a path and null for the other.
 */
#include "theme/vexo_svg_drawing.h"

#include "common/engine_plugin.h"

namespace vexo {

namespace {

std::unique_ptr<VexoSvgDrawing> openSvg(const QByteArray *data, const QString *path)
{
    const auto open = reinterpret_cast<svg_plugin::Open>(engine_plugin::resolve(svg_plugin::kLibrary, svg_plugin::kOpenEntry));
    // A failed lookup gives null as well.
    return std::unique_ptr<VexoSvgDrawing>(open ? open(data, path) : nullptr);
}

} // namespace

std::unique_ptr<VexoSvgDrawing> vexoSvgFromData(const QByteArray &data)
{
    return openSvg(&data, nullptr);
}

std::unique_ptr<VexoSvgDrawing> vexoSvgFromFile(const QString &path)
{
    return openSvg(nullptr, &path);
}

} // namespace vexo
