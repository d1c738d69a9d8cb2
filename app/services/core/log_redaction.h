#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace vexo {

// Masks secrets in text bound for a log line: header, query and JSON values (quoted, escaped inside
// a JSON string, or printed by Qt as ("key", "value") pairs) of token-, password-, secret-,
// signature- and credential-like keys, "authorization" (a "Bearer " word is kept), API keys and
// signed-URL query values; a bare "token <value>"; Cookie and Set-Cookie headers whole. One pass
// over the text, case-insensitive. Pure; safe from any thread.
struct LogRedaction
{
    static constexpr QLatin1StringView kMask{"***"};

    [[nodiscard]] static QString mask(const QString &text);
    // mask(text) as UTF-8, appended to out, without a masked copy of the text.
    static void appendMaskedUtf8(QByteArray &out, QStringView text);
    // False means mask() would return the text unchanged.
    [[nodiscard]] static bool mayHoldSecret(const QString &text);
};

} // namespace vexo
