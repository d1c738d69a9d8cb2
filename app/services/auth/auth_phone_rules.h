#pragma once

#include <QString>

namespace vexo {

// A mainland mobile number: 11 digits, "1", then 3-9, then nine more digits.
[[nodiscard]] bool isValidChinaMobile(const QString &phone);

} // namespace vexo
