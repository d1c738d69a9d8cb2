#pragma once

#include <QtGlobal>

namespace vexo {

// Resident memory of this process in bytes (from /proc/self/statm); 0 when it cannot be read.
[[nodiscard]] qint64 processResidentBytes();

} // namespace vexo
