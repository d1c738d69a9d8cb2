#pragma once

#include <QString>

#include <optional>

namespace vexo {

// The interface locale as the toolkit reports it: a language code, an optional script code and
// an optional country code. An absent country and a present but empty one differ: the latter
// names the language alone.
struct InterfaceLocale
{
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    // A locale with retired codes replaced by their current ones (iw→he, in→id, BU→MM, …), as the
    // toolkit hands them over.
    [[nodiscard]] static InterfaceLocale fromSubtags(const QString &language,
        std::optional<QString> country = std::nullopt, std::optional<QString> script = std::nullopt);

    // The locale name: language, then "_" and script, then "_" and country, each when non-empty;
    // the language alone when the country is present and empty.
    [[nodiscard]] QString name() const;

    friend bool operator==(const InterfaceLocale &, const InterfaceLocale &) = default;
};

// The message facility's canonical form of a locale name: "C" gives "en_ISO", "en-us" gives
// "en_US", "fil_ph" gives "fil_PH"; names of four characters or fewer stay as they are.
[[nodiscard]] QString canonicalizedLocaleName(const QString &name);

// The first form of a locale name that `accepts` takes: the name itself, its canonical form, its
// language alone, then the alternate language codes (iw/he, fil/tl, id/in, no/nb) of the whole name.
template <typename Test> [[nodiscard]] std::optional<QString> verifiedLocaleName(const QString &name, Test &&accepts);

} // namespace vexo

#include "i18n/interface_locale_verify.h"
