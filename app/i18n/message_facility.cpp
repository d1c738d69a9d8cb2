/*
 * Keeps a window's catalogues by locale name and answers text requests from the one that the
 * current name reaches. Registering a catalogue or changing the locale re-resolves a shared cell,
 * which every S reads, and texts missing there come from the built-in defaults.
 */
#include "i18n/message_facility.h"

#include "generated/l10n.h"
#include "i18n/catalogue_table.h"
#include "i18n/interface_locale.h"
#include "i18n/message_lookup.h"

#include <QSet>

#include <utility>

namespace vexo {

MessageFacility::MessageFacility()
    : MessageFacility(CatalogueFinder(&intl::findExact))
{ }

MessageFacility::MessageFacility(CatalogueFinder finder)
    : finder_(std::move(finder))
{ }

void MessageFacility::registerCatalogue(const QString &localeName, const MessageLookup *catalogue)
{
    // The first catalogue under a name wins; null and repeats are ignored.
    if (!catalogue || registry_.contains(localeName))
        return;
    registry_.insert(localeName, catalogue);
    // The new catalogue may be the one that the current name was lacking.
    resolveCurrent();
}

int MessageFacility::registeredCatalogueCount() const
{
    // One catalogue registered under two names counts once.
    QSet<const MessageLookup *> distinct;
    for (const MessageLookup *c : registry_)
        distinct.insert(c);
    return int(distinct.size());
}

QString MessageFacility::currentLocaleName() const
{
    return currentName_.value_or(QStringLiteral("en_US"));
}

void MessageFacility::setCurrentLocaleName(const QString &localeName)
{
    currentName_ = localeName;
    resolveCurrent();
}

void MessageFacility::resolveCurrent()
{
    // Verification runs once per change of locale or registry, never per text request.
    const auto verified
        = verifiedLocaleName(currentLocaleName(), [this](const QString &n) { return registry_.contains(n); });
    *current_ = verified ? registry_.value(*verified) : nullptr;
}

QString MessageFacility::text(MessageKey key, std::span<const QString> arguments) const
{
    return catalogueText(*current_, key, arguments);
}

QString catalogueText(const MessageLookup *catalogue, MessageKey key, std::span<const QString> arguments)
{
    if (catalogue) {
        if (arguments.empty()) {
            const QStringView fixed = catalogue->pattern(key);
            // A null view means the key is missing, while an empty text is a valid answer. The
            // returned string borrows the catalogue's characters without copying, so they must
            // outlive it.
            if (!fixed.isNull())
                return QString::fromRawData(fixed.data(), fixed.size());
        } else {
            QString out;
            if (catalogue->lookup(key, arguments, out))
                return out;
        }
    }
    return defaultMessageText(key, arguments);
}

S MessageFacility::current() const
{
    return S(current_);
}

QString defaultMessageText(MessageKey key, std::span<const QString> arguments)
{
    // Built on the first request and then shared by all facilities. If the lookup fails, the
    // result stays empty.
    static const MessageLookup kDefaults(intl::defaultCatalogueTable());
    QString out;
    (void)kDefaults.lookup(key, arguments, out);
    return out;
}

} // namespace vexo
