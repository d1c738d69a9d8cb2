/*
 * Normalises locale names so that different spellings of one locale reach the same catalogue.
 * fromSubtags replaces retired codes, name joins the parts, and canonicalizedLocaleName repairs
 * separator and case. The two detail helpers supply the fallback forms that verifiedLocaleName
 * tries.
 */
#include "i18n/interface_locale.h"

#include <utility>

namespace vexo {

namespace {

// Retired two-letter language codes of the language subtag registry that the toolkit replaces
// before reporting a locale. Only in→id reaches one of the app's catalogues.
QString preferredLanguage(const QString &code)
{
    static const std::pair<const char *, const char *> kLanguages[] = {
        { "in", "id" },
        { "iw", "he" },
        { "ji", "yi" },
        { "jw", "jv" },
        { "mo", "ro" },
    };
    // The comparison is case-sensitive and makes one replacement at most; an unlisted code passes
    // through unchanged.
    for (const auto &[retired, current] : kLanguages) {
        if (code == QLatin1String(retired))
            return QString::fromLatin1(current);
    }
    return code;
}

QString preferredRegion(const QString &code)
{
    static const std::pair<const char *, const char *> kRegions[] = {
        { "BU", "MM" },
        { "DD", "DE" },
        { "FX", "FR" },
        { "TP", "TL" },
        { "YD", "YE" },
        { "ZR", "CD" },
    };
    for (const auto &[retired, current] : kRegions) {
        if (code == QLatin1String(retired))
            return QString::fromLatin1(current);
    }
    return code;
}

} // namespace

InterfaceLocale InterfaceLocale::fromSubtags(
    const QString &language, std::optional<QString> country, std::optional<QString> script)
{
    InterfaceLocale locale { preferredLanguage(language), std::move(script), std::move(country) };
    // An absent country stays absent and an empty one stays empty, since name() tells the two
    // apart.
    if (locale.countryCode)
        locale.countryCode = preferredRegion(*locale.countryCode);
    return locale;
}

QString InterfaceLocale::name() const
{
    // A present but empty country drops the script too: "zh" with script "Hant" gives "zh" here,
    // but "zh_Hant" when the country is absent.
    if (countryCode && countryCode->isEmpty())
        return languageCode;
    QString out = languageCode;
    if (scriptCode && !scriptCode->isEmpty())
        out += QLatin1Char('_') + *scriptCode;
    if (countryCode && !countryCode->isEmpty())
        out += QLatin1Char('_') + *countryCode;
    return out;
}

QString canonicalizedLocaleName(const QString &name)
{
    if (name == QLatin1String("C"))
        return QStringLiteral("en_ISO");
    // This also guarantees that positions 2 and 3 exist for the loop below.
    if (name.size() <= 4)
        return name;
    qsizetype separator = -1;
    for (qsizetype at : { 2, 3 }) {
        if (name[at] == u'-' || name[at] == u'_') {
            separator = at;
            break;
        }
    }
    if (separator < 0)
        return name;
    const QString tail = name.mid(separator + 1);
    // Only tails under four characters are upper-cased, so "zh-cn" becomes "zh_CN" while "zh-Hant"
    // becomes "zh_Hant" with its script's case kept.
    return name.left(separator) + QLatin1Char('_') + (tail.size() < 4 ? tail.toUpper() : tail);
}

namespace detail {

QString languagePartOf(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'_' || name[i] == u'-')
            return name.left(i);
    }
    return name;
}

QString alternateLanguageName(const QString &name)
{
    // Pairs are listed in both directions because a catalogue may be registered under either code.
    // The whole name must match, so "fil_PH" finds nothing.
    static const std::pair<const char *, const char *> kAlternates[] = {
        { "iw", "he" },
        { "he", "iw" },
        { "fil", "tl" },
        { "tl", "fil" },
        { "id", "in" },
        { "in", "id" },
        { "no", "nb" },
        { "nb", "no" },
    };
    for (const auto &[from, to] : kAlternates) {
        if (name == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    return {};
}

} // namespace detail

} // namespace vexo
