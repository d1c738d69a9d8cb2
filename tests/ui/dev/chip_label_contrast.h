#pragma once

#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_text.h"

#include <QImage>

#include <cstdlib>

namespace vexo::test {

// How many pixels of a chip's label stand out from the chip's own fill: none when the label is
// drawn in the fill's colour (or not at all).
inline int chipLabelPixelsApartFromFill(VexoChip &chip)
{
    const QImage shot = chip.grab().toImage();
    const double scale = double(shot.width()) / chip.width();
    const QColor fill = shot.pixelColor(int(3 * scale), shot.height() / 2);
    const QRect label = chip.labelText()->geometry();
    int apart = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            apart += std::abs(shot.pixelColor(int(x * scale), int(y * scale)).lightness() - fill.lightness()) > 60;
    return apart;
}

} // namespace vexo::test
