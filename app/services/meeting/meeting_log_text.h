#pragma once

#include <QString>

#include <optional>

namespace vexo {

// Up to 120 UTF-16 units as they are; longer texts end with the count of the units left out, so a
// log line never carries a whole transcript.
[[nodiscard]] inline QString meetingLogPreview(const QString &text)
{
    constexpr qsizetype kMax = 120;
    if (text.size() <= kMax)
        return text;
    return text.left(kMax) + QStringLiteral("…(+%1)").arg(text.size() - kMax);
}

[[nodiscard]] inline QString meetingLogOrDash(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("-");
}

} // namespace vexo
