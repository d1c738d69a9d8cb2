#pragma once

#include <QString>

namespace vexo {

// Normalises a transcript start time given as seconds, "M:S" or "H:M:S" (three or more parts:
// the last three) into "MM:SS" below one hour and "HH:MM:SS" from one hour on. A part that is
// not an integer counts 0; an empty text or a negative total gives "00:00".
[[nodiscard]] QString formatSegmentStartTime(const QString &text);

} // namespace vexo
