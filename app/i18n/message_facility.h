#pragma once

#include "generated/intl/message_keys.h"
#include "i18n/messages_all.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <span>

namespace vexo {

class MessageLookup;
class S;

// The message facility of one window: the catalogues registered so far (by locale name, never
// removed), the current locale name and the catalogue it reaches. Each window's context owns one;
// every S made from it follows its current locale through a cell they share, so an S kept across
// an await (a request finishing after its window closed) still answers, in the last locale.
// UI thread only.
class MessageFacility
{
public:
    // Finds the catalogues compiled into the app.
    MessageFacility();
    // Finds catalogues through `finder` instead (tests supply catalogues of their own).
    explicit MessageFacility(CatalogueFinder finder);

    MessageFacility(const MessageFacility &) = delete;
    MessageFacility &operator=(const MessageFacility &) = delete;

    [[nodiscard]] const CatalogueFinder &finder() const { return finder_; }

    [[nodiscard]] bool isRegistered(const QString &localeName) const { return registry_.contains(localeName); }
    void registerCatalogue(const QString &localeName, const MessageLookup *catalogue);
    // Distinct catalogues registered.
    [[nodiscard]] int registeredCatalogueCount() const;

    // The current locale name; read as "en_US" while no load has set it.
    [[nodiscard]] QString currentLocaleName() const;
    [[nodiscard]] bool hasCurrentLocale() const { return currentName_.has_value(); }
    void setCurrentLocaleName(const QString &localeName);
    // The registered catalogue that the current locale name reaches, or null.
    [[nodiscard]] const MessageLookup *currentCatalogue() const { return *current_; }

    // The text of a key in the current locale with its arguments' text forms in order; the zh_CN
    // default when no catalogue is current or it lacks the key.
    [[nodiscard]] QString text(MessageKey key, std::span<const QString> arguments = {}) const;

    // The S of this facility (valid from construction: before the first load it answers zh_CN).
    [[nodiscard]] S current() const;

private:
    void resolveCurrent();

    CatalogueFinder finder_;
    QHash<QString, const MessageLookup *> registry_;
    std::optional<QString> currentName_;
    std::shared_ptr<const MessageLookup *> current_ = std::make_shared<const MessageLookup *>(nullptr);
};

// The text of a key in `catalogue` with its arguments inserted; the zh_CN default when the
// catalogue is null or lacks the key.
[[nodiscard]] QString catalogueText(const MessageLookup *catalogue, MessageKey key,
                                    std::span<const QString> arguments = {});

// The zh_CN default of a key with its arguments inserted.
[[nodiscard]] QString defaultMessageText(MessageKey key, std::span<const QString> arguments = {});

} // namespace vexo
