#include "generated/l10n.h"

#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"

namespace vexo {

S S::load(MessageFacility &facility, const InterfaceLocale &locale)
{
    const QString canonical = canonicalizedLocaleName(locale.name());
    (void)intl::initializeMessages(facility, canonical);
    // Whatever the result: a locale without a catalogue still becomes current and shows defaults.
    facility.setCurrentLocaleName(canonical);
    return facility.current();
}

S S::of(const MessageFacility &facility)
{
    return facility.current();
}

QString S::message(MessageKey key, std::span<const QString> arguments) const
{
    return catalogueText(catalogue_ ? *catalogue_ : nullptr, key, arguments);
}

} // namespace vexo
