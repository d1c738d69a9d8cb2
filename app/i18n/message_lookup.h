#pragma once

#include "generated/intl/message_keys.h"
#include "i18n/catalogue_table.h"

#include <QString>

#include <span>

namespace vexo {

// One locale's catalogue: its name and its message under each key, a fixed text or a pattern that
// the arguments fill by position. Backed by the table compiled into the app, so it costs nothing
// to make and is never changed.
class MessageLookup
{
public:
    explicit MessageLookup(const intl::CatalogueTable &table)
        : table_(&table)
    { }

    [[nodiscard]] QString localeName() const { return QString::fromLatin1(table_->localeName); }
    [[nodiscard]] bool contains(MessageKey key) const { return table_->spans[2 * int(key) + 1] >= 0; }
    // The raw text or pattern under the key; a null view when the catalogue lacks it.
    [[nodiscard]] QStringView pattern(MessageKey key) const
    {
        const qint32 length = table_->spans[2 * int(key) + 1];
        if (length < 0)
            return {};
        return QStringView(table_->text + table_->spans[2 * int(key)], length);
    }
    // The message under the key applied to the arguments; false when the catalogue lacks the key.
    [[nodiscard]] bool lookup(MessageKey key, std::span<const QString> arguments, QString &out) const;

private:
    const intl::CatalogueTable *table_;
};

} // namespace vexo
