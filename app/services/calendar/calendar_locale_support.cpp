#include "services/calendar/calendar_locale_support.h"

#include "services/core/accept_language.h"

#include <QLocale>

namespace vexo {

bool calendarLocaleTagSupportsLunarDisplay(const QString &tag)
{
    // Only the tag decides: no stored preference and no system locale stand in for it.
    const AcceptLanguage language(nullptr, [] { return QLocale(QLocale::English, QLocale::UnitedStates); });
    const QLocale locale = language.resolveUiLocale(tag);
    const QString code = AcceptLanguage::currentLanguageCode(QLocale::languageToCode(locale.language()));
    return code == QLatin1String("zh");
}

} // namespace vexo
