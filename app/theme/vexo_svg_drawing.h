#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;

namespace vexo {

// One valid SVG drawing. Qt SVG lives in a plug-in of its own (engine_plugins/svg), opened when the
// first drawing is made, so a screen that draws none (the sign-in page) maps none of it.
class VexoSvgDrawing
{
public:
    virtual ~VexoSvgDrawing() = default;
    [[nodiscard]] virtual QSize defaultSize() const = 0;
    [[nodiscard]] virtual QRectF viewBox() const = 0;
    // Draws the whole picture into bounds; an empty bounds means the painter's whole device.
    virtual void render(QPainter *painter, const QRectF &bounds = QRectF()) = 0;
};

namespace svg_plugin {

inline constexpr char kLibrary[] = "libvexo_svg_plugin.so";
inline constexpr char kOpenEntry[] = "vexo_svg_open";
// A drawing of data or, when data is null, of the file or resource at path; null when invalid.
using Open = VexoSvgDrawing *(*)(const QByteArray *data, const QString *path);

} // namespace svg_plugin

// A drawing of SVG markup, or null when it is none (or the plug-in is missing). Any thread.
[[nodiscard]] std::unique_ptr<VexoSvgDrawing> vexoSvgFromData(const QByteArray &data);
// The same for a file or a resource (":/...").
[[nodiscard]] std::unique_ptr<VexoSvgDrawing> vexoSvgFromFile(const QString &path);

} // namespace vexo
