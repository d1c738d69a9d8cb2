/*
 * Builds the list of interface locales once and decides support by language code alone.
 */
#include "i18n/app_localization_delegate.h"

namespace vexo {

const QList<InterfaceLocale> &AppLocalizationDelegate::supportedLocales()
{
    static const QList<InterfaceLocale> kLocales = [] {
        QList<InterfaceLocale> list;
        for (const char *tag :
            { "zh_CN", "ar_AE", "en_US", "es_MX", "fil_PH", "id_ID", "ja_JP", "ko_KR", "th_TH", "vi_VN", "zh_HK" }) {
            const QString name = QString::fromLatin1(tag);
            // "fil_PH" splits at the underscore into language "fil" and country "PH".
            list.append(
                InterfaceLocale::fromSubtags(name.section(QLatin1Char('_'), 0, 0), name.section(QLatin1Char('_'), 1)));
        }
        return list;
    }();
    return kLocales;
}

bool AppLocalizationDelegate::isSupported(const InterfaceLocale &locale) const
{
    // zh_TW passes because zh_CN shares its language; pt_BR matches no entry and fails.
    for (const InterfaceLocale &supported : supportedLocales()) {
        if (supported.languageCode == locale.languageCode)
            return true;
    }
    return false;
}

} // namespace vexo
