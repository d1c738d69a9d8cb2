#include "utils/calendar_lunar_locale.h"

#include "services/core/accept_language.h"

namespace vexo {

bool calendarLocaleSupportsLunarDisplay(const QLocale &locale)
{
    const QString code = QLocale::languageToCode(locale.language());
    return AcceptLanguage::currentLanguageCode(code) == QLatin1String("zh");
}

bool calendarLocaleTagSupportsLunarDisplay(const QString &tag)
{
    // Only the explicit tag is resolved: no preference store and a fixed system locale.
    const AcceptLanguage resolver(nullptr, [] { return QLocale(QLocale::English, QLocale::UnitedStates); });
    QString normalized = tag.trimmed();
    normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (normalized.isEmpty())
        return false;
    return calendarLocaleSupportsLunarDisplay(resolver.resolveUiLocale(normalized));
}

} // namespace vexo
