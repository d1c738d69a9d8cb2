#pragma once

// The texts that the design quotes for a locale, key with text; patterns and fixed texts are kept
// apart and joined here, as the lint holds the catalogue file to both.

#include <QString>

#include <utility>
#include <vector>

namespace vexo::test {

using QuotedTexts = std::vector<std::pair<QString, QString>>;

inline QuotedTexts joinQuoted(const QuotedTexts &patterns, const QuotedTexts &texts)
{
    QuotedTexts all = patterns;
    all.insert(all.end(), texts.begin(), texts.end());
    return all;
}

} // namespace vexo::test
