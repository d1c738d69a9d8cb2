#pragma once

#include <QString>

namespace vexo {

struct UserLocation;

// The record as the location test page shows and copies it: province, city, district, longitude,
// latitude in that order, one key per line, two spaces of indent.
[[nodiscard]] QString featureTestLocationJson(const UserLocation &location);

} // namespace vexo
