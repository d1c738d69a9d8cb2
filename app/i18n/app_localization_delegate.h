#pragma once

#include "generated/l10n.h"
#include "i18n/interface_locale.h"

#include <QList>

namespace vexo {

class MessageFacility;

// What a window root hands to its localisation scope: the eleven supported locales, whether a
// locale is supported, and the load of the chosen one.
class AppLocalizationDelegate
{
public:
    // zh_CN, ar_AE, en_US, es_MX, fil_PH, id_ID, ja_JP, ko_KR, th_TH, vi_VN, zh_HK.
    [[nodiscard]] static const QList<InterfaceLocale> &supportedLocales();

    // True when the language code matches a supported locale's; the country is not looked at.
    [[nodiscard]] bool isSupported(const InterfaceLocale &locale) const;
    S load(MessageFacility &facility, const InterfaceLocale &locale) const { return S::load(facility, locale); }
    [[nodiscard]] bool shouldReload() const { return false; }
};

} // namespace vexo
