/*
 * Tries the scalar types in turn and returns the text of the first that matches, or none when the
 * value holds something else.
 */
#include "common/standard_value_text.h"

#include "common/json_text_form.h"

namespace vexo {

std::optional<QString> standardValueText(const engine::StandardValue &value)
{
    // An empty string is returned as an empty text, distinct from none.
    if (const QString *text = value.asString())
        return *text;
    if (const bool *flag = value.asBool())
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    if (const std::int32_t *small = value.asInt32())
        return QString::number(*small);
    if (const std::int64_t *big = value.asInt64())
        return QString::number(static_cast<qlonglong>(*big));
    if (const double *real = value.asDouble())
        return json::realTextForm(*real);
    return std::nullopt;
}

} // namespace vexo
