#pragma once

#include "platform/engine/standard_value.h"

namespace vexo::audio {

// Arguments of the desktop audio channels: they count only inside a map. A 32-bit integer is taken
// as it is, a 64-bit one cut to its low 32 bits; anything else (missing, null, double, string)
// gives the default.
[[nodiscard]] inline int intArgument(const engine::StandardValue &arguments, const QString &key, int fallback)
{
    const engine::StandardValue *value = arguments.isMap() ? arguments.find(key) : nullptr;
    if (!value)
        return fallback;
    if (const auto *v = value->asInt32())
        return *v;
    if (const auto *v = value->asInt64())
        return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v) & 0xffffffffu));
    return fallback;
}

[[nodiscard]] inline QString stringArgument(const engine::StandardValue &arguments, const QString &key)
{
    const engine::StandardValue *value = arguments.isMap() ? arguments.find(key) : nullptr;
    const QString *text = value ? value->asString() : nullptr;
    return text ? *text : QString();
}

} // namespace vexo::audio
