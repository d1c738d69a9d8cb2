/*
 * Turns a locale name into one of the catalogues compiled into the app and enters it in a
 * MessageFacility. A name is first checked against the name list alone, and then its canonical
 * form is looked up through the facility's finder, so a listed name for which the finder has
 * nothing still succeeds but registers nothing. The name list and the lookup array share one
 * order: an index found in the first is used in the second.
 */
#include "i18n/messages_all.h"

#include "i18n/catalogue_table.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "i18n/message_lookup.h"

#include <array>
#include <optional>

namespace vexo::intl {

const QStringList &deferredLibraries()
{
    static const QStringList kNames = { QStringLiteral("ar_AE"), QStringLiteral("en_US"), QStringLiteral("es_MX"),
        QStringLiteral("fil_PH"), QStringLiteral("id_ID"), QStringLiteral("ja_JP"), QStringLiteral("ko_KR"),
        QStringLiteral("th_TH"), QStringLiteral("vi_VN"), QStringLiteral("zh_CN"), QStringLiteral("zh_HK") };
    return kNames;
}

const MessageLookup *findExact(const QString &localeName)
{
    // Immutable once made: one view per compiled table, in loader-table order.
    static const auto kLookups = [] {
        // Its size has to cover the name list, eleven entries now; a locale without a table leaves
        // its slot empty.
        std::array<std::optional<MessageLookup>, 11> lookups;
        for (qsizetype i = 0; i < deferredLibraries().size(); ++i) {
            if (const CatalogueTable *table = generatedCatalogueTable(deferredLibraries()[i]))
                lookups[size_t(i)].emplace(*table);
        }
        return lookups;
    }();
    const qsizetype index = deferredLibraries().indexOf(localeName);
    // indexOf gives -1 for an unlisted name, so this test must come before the array is indexed.
    if (index < 0 || !kLookups[size_t(index)])
        return nullptr;
    return &*kLookups[size_t(index)];
}

bool messagesExistFor(const QString &localeName, const CatalogueFinder &find)
{
    return find && find(localeName) != nullptr;
}

const MessageLookup *findGeneratedMessagesFor(const QString &localeName, const CatalogueFinder &find)
{
    const auto verified = verifiedLocaleName(localeName, [&](const QString &n) { return messagesExistFor(n, find); });
    return verified ? find(*verified) : nullptr;
}

bool initializeMessages(MessageFacility &facility, const QString &localeName)
{
    const auto verified
        = verifiedLocaleName(localeName, [](const QString &n) { return deferredLibraries().contains(n); });
    if (!verified)
        return false;
    // The loader of the verified name has nothing to fetch: every catalogue is compiled in.
    if (!facility.isRegistered(*verified)) {
        const QString canonical = canonicalizedLocaleName(*verified);
        if (const MessageLookup *catalogue = findGeneratedMessagesFor(canonical, facility.finder())) {
            // isRegistered asks about the verified name, so that name is entered beside the
            // canonical one.
            facility.registerCatalogue(*verified, catalogue);
            facility.registerCatalogue(canonical, catalogue);
        }
    }
    return true;
}

} // namespace vexo::intl
