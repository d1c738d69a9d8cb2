#pragma once

#include <QList>
#include <QTextLayout>

class QFont;
class QString;

namespace vexo {

// Digits at equal advances ("tabular figures") where the font's own are proportional (Inter's
// "1" is narrower than its "0") and the font feature cannot be asked for: each digit stands in
// the middle of a cell as wide as the widest digit of its set (letter spacing, no kerning), so
// "11:11" takes as much room as "00:00". The text itself is untouched (copies, accessibility, elision
// see the same characters).
[[nodiscard]] QList<QTextLayout::FormatRange> tabularFigureFormats(const QString &text, const QFont &font);
// The text's advance in one line with those formats.
[[nodiscard]] double tabularFigureAdvance(const QString &text, const QFont &font);

} // namespace vexo
