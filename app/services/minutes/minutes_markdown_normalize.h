#pragma once

#include <QList>
#include <QString>

namespace vexo {

// One line of a Markdown text on its way through the import, with the index it had in the
// text the import started from (-1 for a line the import added).
struct MinutesSourceLine
{
    QString text;
    int origin = -1;
};

[[nodiscard]] QList<MinutesSourceLine> minutesSourceLines(const QString &text);
[[nodiscard]] QString joinMinutesSourceLines(const QList<MinutesSourceLine> &lines);

// A line that starts, after optional white space, with "|".
[[nodiscard]] bool isMinutesTableLine(const QString &line);

// List markers indented with spaces, children of ordered items moved under the item's text, and
// an empty line between every table and the text around it.
[[nodiscard]] QString normalizeMeetingMinutesMarkdown(const QString &markdown);
[[nodiscard]] QString normalizeMarkdownListIndents(const QString &markdown);
[[nodiscard]] QString normalizeOrderedListChildIndents(const QString &markdown);
[[nodiscard]] QString normalizeMarkdownTableBreaks(const QString &markdown);

// The same passes over lines that keep their origin.
void normalizeMeetingMinutesLines(QList<MinutesSourceLine> &lines);

} // namespace vexo
