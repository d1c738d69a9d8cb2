#pragma once

namespace vexo {

// A table overflows when it can scroll by more than half a pixel.
[[nodiscard]] constexpr bool chatMarkdownTableOverflows(double maxScrollExtent)
{
    return maxScrollExtent > 0.5;
}

} // namespace vexo
