#pragma once

#include "services/minutes/minutes_node.h"

#include <vector>

namespace vexo {

// Minutes Markdown of the given blocks: aligned paragraphs with their comment lines, lists with
// their nesting, to-do items, quotes, dividers, images, and pipe tables with their hint lines,
// "<br>" line breaks and "\|" escapes inside cells; normalised, not trimmed.
[[nodiscard]] QString minutesMarkdownFromNodes(const std::vector<MinutesNode> &nodes);

} // namespace vexo
