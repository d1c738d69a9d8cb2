/*
 * Turns a stored language tag or the system locale into one normalised tag, and that tag into one
 * of a fixed set of UI locales. Text from the preference store goes through normalize into the
 * cache; toUiLocale parses a tag and resolveUiLocale narrows the result, with US English as the
 * fallback. Only refreshFromPrefs and persist fill the cache, so until one of them has run,
 * current gives the system's tag even when a preference is stored.
 */
#include "services/core/accept_language.h"

#include "common/preference_store.h"

#include <QStringList>

namespace vexo {

namespace {

struct LocaleCodes
{
    QString language;
    QString country;
    QString script;
};

// "Any" territory or script becomes an empty string, so tagFromLocale can test for a missing
// country with isEmpty.
LocaleCodes codesOf(const QLocale &locale)
{
    // name() gives language_COUNTRY; the script comes from bcp47Name when it carries one.
    LocaleCodes codes;
    codes.language = QLocale::languageToCode(locale.language());
    codes.country = locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
    codes.script = locale.script() == QLocale::AnyScript ? QString() : QLocale::scriptToCode(locale.script());
    return codes;
}

bool startsWith(const QString &text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix));
}

bool isOneOf(const QString &text, std::initializer_list<const char *> values)
{
    for (const char *value : values) {
        if (text == QLatin1String(value))
            return true;
    }
    return false;
}

} // namespace

// An empty systemLocale function is replaced here, so fromSystem can call m_systemLocale without a
// check.
AcceptLanguage::AcceptLanguage(std::shared_ptr<PreferenceStore> prefs, std::function<QLocale()> systemLocale)
    : m_prefs(std::move(prefs))
    , m_systemLocale(systemLocale ? std::move(systemLocale) : [] { return QLocale::system(); })
{
}

// The lookup ignores case, but a code that is not in the table comes back exactly as given: "IW"
// gives "he", while "EN" stays "EN".
QString AcceptLanguage::currentLanguageCode(const QString &code)
{
    // Codes the registry has replaced; the system may still report the old ones.
    static const std::pair<const char *, const char *> kReplaced[] = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"tl", "fil"}, {"sh", "sr"},
        {"no", "nb"},
    };
    const QString lower = code.toLower();
    for (const auto &[old, now] : kReplaced) {
        if (lower == QLatin1String(old))
            return QString::fromLatin1(now);
    }
    return code;
}

QString AcceptLanguage::tagFromLocale(const QLocale &locale)
{
    // Without LANG the system reports the "C" locale, which names no language.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return kInterfaceTag;
    const LocaleCodes codes = codesOf(locale);
    const QString language = currentLanguageCode(codes.language);
    if (language == QLatin1String("zh")) {
        // Either the script or the country is enough to mean traditional Chinese. Only Taiwan
        // keeps its own tag, so Macau, or the Hant script with no country, gives zh-HK.
        if (codes.script == QLatin1String("Hant") || isOneOf(codes.country, {"HK", "TW", "MO"}))
            return codes.country == QLatin1String("TW") ? QStringLiteral("zh-TW") : QStringLiteral("zh-HK");
        return QStringLiteral("zh-CN");
    }
    // The table has the last word on the region: en_GB builds "en-GB" and leaves as "en-US", while
    // de_DE is in no rule and stays "de-DE".
    const QString tag = codes.country.isEmpty() ? language : language + QLatin1Char('-') + codes.country;
    return normalizeKnown(tag);
}

// Matching is done on a lower-case copy, and a tag no rule knows is returned in its own case. For
// example " pt_BR " gives "pt-BR".
QString AcceptLanguage::normalizeKnown(const QString &tag)
{
    const QString text = tag.trimmed().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString l = text.toLower();
    if (isOneOf(l, {"zh-cn", "zh", "zh-hans"}) || startsWith(l, "zh-hans-"))
        return QStringLiteral("zh-CN");
    // This must come before the zh-TW test, whose "zh-hant-" prefix also matches "zh-hant-hk" and
    // would turn Hong Kong into Taiwan.
    if (isOneOf(l, {"zh-hk", "zh-hant-hk"}) || startsWith(l, "zh-hant-hk"))
        return QStringLiteral("zh-HK");
    if (isOneOf(l, {"zh-tw", "zh-hant", "zh-hant-tw"}) || startsWith(l, "zh-hant-"))
        return QStringLiteral("zh-TW");
    struct Rule
    {
        const char *language;
        const char *tag;
    };
    static const Rule kRules[] = {{"en", "en-US"}, {"ar", "ar-AE"}, {"ja", "ja-JP"}, {"ko", "ko-KR"},
                                  {"th", "th-TH"}, {"vi", "vi-VN"}, {"fil", "fil-PH"}, {"id", "id-ID"},
                                  {"es", "es-MX"}};
    for (const Rule &rule : kRules) {
        const QString language = QString::fromLatin1(rule.language);
        const QString full = QString::fromLatin1(rule.tag).toLower();
        // The hyphen in the prefix test stops a short code from matching a longer language code
        // that begins with the same letters. Any region of a listed language folds into the one
        // tag, so "es-ES" gives "es-MX".
        if (l == language || l == full || l.startsWith(language + QLatin1Char('-')))
            return QString::fromLatin1(rule.tag);
        if (language == QLatin1String("fil") && l == QLatin1String("tl"))
            return QString::fromLatin1(rule.tag);
    }
    return text;
}

QString AcceptLanguage::fromSystem() const
{
    return tagFromLocale(m_systemLocale());
}

// Blank text means "follow the system" here, whereas normalizeKnown would hand back the empty
// string.
QString AcceptLanguage::normalize(const QString &tag) const
{
    const QString text = tag.trimmed();
    if (text.isEmpty())
        return fromSystem();
    return normalizeKnown(text);
}

// Reads the cache and not the store, so a preference changed elsewhere shows up only after
// refreshFromPrefs.
QString AcceptLanguage::current() const
{
    return m_cached ? *m_cached : fromSystem();
}

void AcceptLanguage::refreshFromPrefs()
{
    const auto stored = m_prefs->getString(kPrefKey);
    // Only the cache gets the normalised form; the stored text is left as it was.
    if (stored && !stored->trimmed().isEmpty())
        m_cached = normalize(*stored);
    else
        m_cached.reset();
}

// Store and cache change together in both branches, so current agrees with the store right after
// this call.
void AcceptLanguage::persist(const std::optional<QString> &tag)
{
    const QString text = tag.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        m_prefs->remove(kPrefKey);
        m_cached.reset();
        return;
    }
    // The text is not blank at this point, so normalize cannot fall back to the system's tag and
    // save that as the user's choice.
    const QString normalized = normalize(text);
    m_prefs->setString(kPrefKey, normalized);
    m_cached = normalized;
}

// Asks the store itself, so it also sees a preference that this instance has not cached yet.
bool AcceptLanguage::hasUserPreference() const
{
    const auto stored = m_prefs->getString(kPrefKey);
    return stored && !stored->trimmed().isEmpty();
}

QString AcceptLanguage::selectedLanguageId()
{
    if (!hasUserPreference())
        return kSystemId;
    // The cache may be older than the preference just found, so it is reloaded before current
    // reads it.
    refreshFromPrefs();
    return current();
}

QLocale AcceptLanguage::toUiLocale(const std::optional<QString> &tag) const
{
    // Without a tag the current one is used; a blank tag goes through normalize and ends up as the
    // system's.
    const QString normalized = normalize(tag.value_or(current()));
    const QStringList parts = normalized.split(QLatin1Char('-'));
    const QLocale::Language language = QLocale::codeToLanguage(parts.value(0));
    if (parts.size() < 2)
        return QLocale(language, QLocale::AnyTerritory);
    // A second part that names no country (a script such as "Latn") leaves the country open.
    return QLocale(language, QLocale::codeToTerritory(parts.value(1)));
}

// Narrows a tag to a locale from the fixed list below, replacing the region where the language has
// one entry. "zh-TW" gives traditional Chinese for Hong Kong, and "de-DE" drops through to US
// English.
QLocale AcceptLanguage::resolveUiLocale(const std::optional<QString> &tag) const
{
    const QLocale locale = toUiLocale(tag);
    const auto language = locale.language();
    const auto territory = locale.territory();
    switch (language) {
    case QLocale::Korean:
        return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case QLocale::Chinese:
        if (territory == QLocale::HongKong || territory == QLocale::Taiwan)
            return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::HongKong);
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    case QLocale::Japanese:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    case QLocale::English:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case QLocale::Thai:
        return QLocale(QLocale::Thai, QLocale::Thailand);
    case QLocale::Vietnamese:
        return QLocale(QLocale::Vietnamese, QLocale::Vietnam);
    case QLocale::Filipino:
        return QLocale(QLocale::Filipino, QLocale::Philippines);
    case QLocale::Indonesian:
        return QLocale(QLocale::Indonesian, QLocale::Indonesia);
    case QLocale::Spanish:
        // normalize has already turned "es-ES" and its like into "es-MX", so tags with a Spanish
        // region pass this test.
        if (territory == QLocale::Mexico)
            return QLocale(QLocale::Spanish, QLocale::Mexico);
        break;
    case QLocale::Arabic:
        return QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates);
    default:
        break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Expects a locale that resolveUiLocale has already narrowed. Hong Kong is the only traditional
// Chinese territory tested, so a raw Taiwan locale would come out as zh-CN.
QString AcceptLanguage::uiTagFromUiLocale(const QLocale &locale)
{
    const auto territory = locale.territory();
    switch (locale.language()) {
    case QLocale::Chinese:
        return territory == QLocale::HongKong ? QStringLiteral("zh-HK") : QStringLiteral("zh-CN");
    case QLocale::Japanese:
        return QStringLiteral("ja-JP");
    case QLocale::Korean:
        return QStringLiteral("ko-KR");
    case QLocale::Thai:
        return QStringLiteral("th-TH");
    case QLocale::Vietnamese:
        return QStringLiteral("vi-VN");
    case QLocale::Filipino:
        return QStringLiteral("fil-PH");
    case QLocale::Indonesian:
        return QStringLiteral("id-ID");
    case QLocale::Spanish:
        if (territory == QLocale::Mexico)
            return QStringLiteral("es-MX");
        break;
    case QLocale::English:
        return QStringLiteral("en-US");
    case QLocale::Arabic:
        return QStringLiteral("ar-AE");
    default:
        break;
    }
    return QStringLiteral("en-US");
}

// Leaves the stored preference out and shows what following the system would give. A system set to
// zh_TW yields "zh-TW", resolves to the Hong Kong locale and ends as "zh-HK".
QString AcceptLanguage::effectiveSystemUiTag() const
{
    return uiTagFromUiLocale(resolveUiLocale(fromSystem()));
}

} // namespace vexo
