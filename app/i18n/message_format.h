#pragma once

#include <QString>

#include <span>

namespace vexo {

// Fills the placeholders {0}, {1}, … of a pattern with the arguments at those positions in a
// single pass: text that an argument brings in is never scanned again, and a placeholder without
// an argument stays as written.
[[nodiscard]] QString insertMessageArguments(QStringView pattern, std::span<const QString> arguments);

} // namespace vexo
