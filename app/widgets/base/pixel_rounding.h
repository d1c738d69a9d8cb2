#pragma once

#include <cmath>

namespace vexo {

// Theme metrics are fractional; widgets lay out in whole pixels.
[[nodiscard]] inline int rounded(double v)
{
    return int(std::lround(v));
}

} // namespace vexo
