#pragma once

#include <QString>

namespace vexo {

// Masks secrets in text bound for a log line: header and JSON values of token-, password-,
// secret-, signature- and credential-like keys, "authorization" (a "Bearer " word is kept),
// API keys and signed-URL query values. Pure; safe from any thread.
struct LogRedaction
{
    static constexpr QLatin1StringView kMask{"***"};

    [[nodiscard]] static QString mask(const QString &text);
    // Fast pre-check: false means mask() would return the text unchanged.
    [[nodiscard]] static bool mayHoldSecret(const QString &text);
};

} // namespace vexo
