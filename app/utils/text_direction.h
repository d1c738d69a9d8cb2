#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace vexo {

// The direction a text reads in, from its first strongly directional letter (the Unicode rule
// paragraphs follow): Arabic or Hebrew right to left, Latin or Chinese left to right. None when
// the text holds no such letter (digits, punctuation), so it takes its surroundings' direction.
[[nodiscard]] std::optional<Qt::LayoutDirection> textReadingDirection(const QString &text);

} // namespace vexo
