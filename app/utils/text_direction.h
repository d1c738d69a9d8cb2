#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace vexo {

// The direction a text reads in, from its first strongly directional letter (the Unicode rule
// paragraphs follow): Arabic or Hebrew right to left, Latin or Chinese left to right. None when
// the text holds no such letter (digits, punctuation), so it takes its surroundings' direction.
[[nodiscard]] std::optional<Qt::LayoutDirection> textReadingDirection(const QString &text);

// The text set apart from the line around it (a first-strong isolate), so its own first letter
// decides its direction: "+10h" stays "+10h" in a right-to-left line, where the bare text would
// move its leading sign to the far end.
[[nodiscard]] QString isolatedText(const QString &text);

// The text with the phone number in it, and the country code just before it ("+86 "), held as one
// left-to-right run (a left-to-right isolate): in a right-to-left line the bare code and number
// would trade places. The text as it is when the number is not in it.
[[nodiscard]] QString withPhoneNumberLeftToRight(const QString &text, const QString &number);

// A text cut with an ellipsis at its logical end, in a line read in the given direction: the
// ellipsis stays beside the words it cuts when they run the other way (a Latin title in an
// Arabic line ends "Platform Te…" at its right, not at the line's far left).
[[nodiscard]] QString keepingEllipsisWithItsRun(QString elided, Qt::LayoutDirection reading);

} // namespace vexo
