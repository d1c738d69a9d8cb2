/*
 * Tries the value's own type first and its trimmed decimal text last, so "42" gives 42 and "0x10"
 * gives the fallback.
 */
#include "common/json_lenient_whole.h"

#include "common/json_read.h"

namespace vexo::json {

qint64 lenientWholeNumber(const QCborValue &value, qint64 fallback)
{
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble())
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 parsed = textOrEmpty(value).trimmed().toLongLong(&ok);
    return ok ? parsed : fallback;
}

} // namespace vexo::json
