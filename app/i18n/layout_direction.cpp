#include "i18n/layout_direction.h"

#include <QLocale>

namespace vexo {

Qt::LayoutDirection layoutDirectionOf(const InterfaceLocale &locale)
{
    // Only the language decides: an unknown code gives the C locale, which is left to right.
    const QLocale::Language language = QLocale::codeToLanguage(locale.languageCode);
    if (language == QLocale::AnyLanguage)
        return Qt::LeftToRight;
    return QLocale(language).textDirection();
}

} // namespace vexo
