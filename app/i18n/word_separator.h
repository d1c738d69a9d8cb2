#pragma once

#include <QString>
#include <QStringView>

namespace vexo {

// The blank a screen puts between two catalogue fragments it shows side by side (an agreement
// sentence built around its links): one where both sides are words of a language that spaces its
// words, none where either side already has one, the second opens with punctuation, a side ends
// or opens in Chinese or Japanese script, both sides are Thai, or the first is an Arabic
// conjunction written onto the next word.
[[nodiscard]] QString wordSeparator(QStringView before, QStringView after);

} // namespace vexo
