/*
 * Tries progressively looser forms of a locale name until the caller's test accepts one.
 */
#pragma once

// Template body of verifiedLocaleName; included by interface_locale.h only.

#include <QStringList>

namespace vexo {

namespace detail {
[[nodiscard]] QString languagePartOf(const QString &name);
[[nodiscard]] QString alternateLanguageName(const QString &name);
} // namespace detail

template <typename Test> std::optional<QString> verifiedLocaleName(const QString &name, Test &&accepts)
{
    const QString canonical = canonicalizedLocaleName(name);
    // The order is the preference. "fil_ph" tries itself, then "fil_PH", then "fil"; both
    // alternates are empty for it and are skipped, so the result is nullopt if all three fail.
    const QString candidates[] = { name, canonical, detail::languagePartOf(name), detail::alternateLanguageName(name),
        detail::alternateLanguageName(canonical) };
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && accepts(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace vexo
