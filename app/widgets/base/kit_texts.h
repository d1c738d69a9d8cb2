#pragma once

#include "generated/l10n.h"

class QWidget;

namespace vexo {

// The texts the kit's own components show (close labels, waveform state names), for the window
// that holds the widget.
[[nodiscard]] inline S kitTexts(const QWidget *)
{
    return S{};
}

} // namespace vexo
