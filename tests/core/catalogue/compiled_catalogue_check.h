#pragma once

// Checks that a compiled catalogue is found by its exact name and answers every key with the text
// of its own file, so no key of that locale falls back to a default at run time.

#include "generated/intl/message_keys.h"
#include "generated/l10n.h"
#include "i18n/message_lookup.h"
#include "i18n/messages_all.h"
#include "tests/core/catalogue/catalogue_file.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace vexo::test {

inline void expectCompiledFromItsFile(const QString &locale)
{
    SCOPED_TRACE(locale.toStdString());
    const MessageLookup *lookup = intl::findExact(locale);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->localeName(), locale);
    EXPECT_EQ(intl::findExact(locale.toLower()), nullptr);

    const CatalogueFile file = readCatalogueFile(kI18nDir + QStringLiteral("/messages_") + locale + QStringLiteral(".json"));
    ASSERT_EQ(file.keyOrder.size(), kMessageKeyCount);
    for (int i = 0; i < kMessageKeyCount; ++i) {
        const auto key = MessageKey(i);
        const QString name = QString::fromLatin1(messageKeyName(key));
        ASSERT_TRUE(lookup->contains(key)) << name.toStdString();
        EXPECT_EQ(lookup->pattern(key).toString(), file.texts.at(name)) << name.toStdString();
    }
}

// One key asked with its arguments, and the text it must give.
struct MessageCase
{
    MessageKey key;
    std::vector<QString> arguments;
    QString expected;
};

inline void expectMessages(const S &s, std::span<const MessageCase> cases)
{
    for (const MessageCase &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);
}

} // namespace vexo::test
