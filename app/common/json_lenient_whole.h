#pragma once

#include <QCborValue>

namespace vexo::json {

// A stored whole number: an integer as it is, another number cut to a whole one, else its text
// form parsed; the fallback when that fails.
[[nodiscard]] qint64 lenientWholeNumber(const QCborValue &value, qint64 fallback);

} // namespace vexo::json
