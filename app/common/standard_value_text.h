#pragma once

#include "platform/engine/standard_value.h"

#include <QString>

#include <optional>

namespace vexo {

// The text of a scalar channel argument: a string unchanged, true/false, an integer in plain
// decimal, a real by json::realTextForm. None for null, bytes, lists and maps, which each caller
// reads its own way.
[[nodiscard]] std::optional<QString> standardValueText(const engine::StandardValue &value);

} // namespace vexo
