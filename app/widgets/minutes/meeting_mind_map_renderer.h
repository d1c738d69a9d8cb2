#pragma once

#include "theme/vexo_colors.h"

#include <QByteArray>
#include <QFont>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vexo {

struct MeetingMindMapRenderResult
{
    QByteArray png;
    QSizeF size; // logical; the bitmap is twice as large unless the size cap scaled it down
    double scale = 2; // bitmap pixels per logical pixel
};

struct MeetingMindMapRenderOutcome
{
    std::optional<MeetingMindMapRenderResult> result; // none: nothing to draw, or a failure
    QString error; // set on a failure
};

// Parses, lays out and paints a mind-map outline into a PNG, left to right. UI thread (fonts).
class MeetingMindMapRenderer
{
public:
    // colors: the light classic theme when none; font: the family the labels use.
    [[nodiscard]] static MeetingMindMapRenderOutcome render(const QString &markdown, const std::optional<VexoColors> &colors = std::nullopt,
        const QFont &font = QFont());
};

} // namespace vexo
