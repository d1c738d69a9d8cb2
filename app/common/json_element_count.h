#pragma once

#include "common/wire_tree.h"

#include <QCborArray>
#include <QCborValue>

namespace vexo::json {

// The number of an array's elements, to reserve room for the records read from them; 0 for anything else.
[[nodiscard]] inline qsizetype elementCount(const QCborValue &value)
{
    return value.isArray() ? value.toArray().size() : 0;
}
[[nodiscard]] inline qsizetype elementCount(const WireValue &value)
{
    return value.isArray() ? value.size() : 0;
}

} // namespace vexo::json
