/*
 * Rewrites lines of Markdown so that lists nest and tables stand apart as the reader needs them.
 * Each pass works on a list of lines, changing text in place or adding lines without an origin, so
 * positions in the source stay traceable. The string versions split the text, run one pass or all
 * of them, and join the result again.
 */
#include "services/minutes/minutes_markdown_normalize.h"

#include <QRegularExpression>

namespace vexo {

namespace {

const QRegularExpression &tabbedListLine()
{
    static const QRegularExpression re(QStringLiteral("^(\\t+)([-*+] |\\d+\\. )"));
    return re;
}

const QRegularExpression &anyListItemLine()
{
    static const QRegularExpression re(QStringLiteral("^(\\s*)([-*+] |\\d+\\. )(.*)$"));
    return re;
}

const QRegularExpression &orderedListItemLine()
{
    static const QRegularExpression re(QStringLiteral("^(\\s*)(\\d+\\. )(.*)$"));
    return re;
}

void listIndents(QList<MinutesSourceLine> &lines)
{
    for (MinutesSourceLine &line : lines) {
        if (!line.text.startsWith(QLatin1Char('\t')))
            continue;
        const QRegularExpressionMatch m = tabbedListLine().match(line.text);
        if (m.hasMatch()) {
            // Each tab becomes two spaces, so two tabs before "- x" become four spaces. Tabs
            // before anything but a list marker stay, since they may indent code.
            const qsizetype tabs = m.capturedLength(1);
            line.text = QString(tabs * 2, QLatin1Char(' ')) + line.text.mid(tabs);
        }
    }
}

// Cheap test before the pattern: the first character after the indent is a digit.
bool startsWithDigit(const QString &line)
{
    for (const QChar c : line) {
        if (!c.isSpace())
            return c.isDigit();
    }
    return false;
}

void orderedChildIndents(QList<MinutesSourceLine> &lines)
{
    qsizetype i = 0;
    while (i < lines.size()) {
        // The index already points at the line after the candidate parent here, which is the first
        // possible child.
        if (!startsWithDigit(lines[i++].text) || i >= lines.size())
            continue;
        const QRegularExpressionMatch parent = orderedListItemLine().match(lines[i - 1].text);
        if (!parent.hasMatch())
            continue;
        const qsizetype indent = parent.capturedLength(1);
        const qsizetype width = parent.capturedLength(2);
        const QRegularExpressionMatch first = anyListItemLine().match(lines[i].text);
        const qsizetype g = first.hasMatch() ? first.capturedLength(1) : -1;
        // Under "1. a" the text starts at column 3, so a child indented by 2 is too shallow to
        // nest and gets one more space. An indent of 0 marks a sibling, 3 or more already nests,
        // and -1 means the next line is no list item.
        if (g <= indent || g >= indent + width)
            continue;
        const QString shift(indent + width - g, QLatin1Char(' '));
        // The whole run moves by the same amount, so deeper items keep their distance from the
        // first child. A line that is no list item, or is indented less than that child, ends the
        // run.
        while (i < lines.size()) {
            const QRegularExpressionMatch m = anyListItemLine().match(lines[i].text);
            if (!m.hasMatch() || m.capturedLength(1) < g)
                break;
            lines[i].text.prepend(shift);
            ++i;
        }
    }
}

void tableBreaks(QList<MinutesSourceLine> &lines)
{
    QList<MinutesSourceLine> out;
    out.reserve(lines.size());
    for (MinutesSourceLine &line : lines) {
        const bool table = isMinutesTableLine(line.text);
        if (!out.isEmpty()) {
            const QString &last = out.back().text;
            const bool lastTable = isMinutesTableLine(last);
            // Text directly below a table would be read as one more row of it. Blank neighbours
            // need no extra line, so running the pass again adds nothing.
            if ((table && !lastTable && !last.trimmed().isEmpty())
                || (!table && !line.text.trimmed().isEmpty() && lastTable))
                out.append(MinutesSourceLine {});
        }
        out.append(std::move(line));
    }
    lines = std::move(out);
}

QString throughLines(const QString &markdown, void (*pass)(QList<MinutesSourceLine> &))
{
    QList<MinutesSourceLine> lines = minutesSourceLines(markdown);
    pass(lines);
    return joinMinutesSourceLines(lines);
}

} // namespace

QList<MinutesSourceLine> minutesSourceLines(const QString &text)
{
    // An empty text gives one empty line, so joining the lines again always returns the same text.
    QList<MinutesSourceLine> lines;
    int index = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines.append(MinutesSourceLine { line, index++ });
    return lines;
}

QString joinMinutesSourceLines(const QList<MinutesSourceLine> &lines)
{
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += lines[i].text;
    }
    return out;
}

bool isMinutesTableLine(const QString &line)
{
    for (const QChar c : line) {
        if (c == QLatin1Char('|'))
            return true;
        if (!c.isSpace())
            return false;
    }
    return false;
}

void normalizeMeetingMinutesLines(QList<MinutesSourceLine> &lines)
{
    // Tabs must become spaces first: under "1. a", a child with one tab gets two spaces here and
    // the third from the next pass, which measures indents in characters.
    listIndents(lines);
    orderedChildIndents(lines);
    tableBreaks(lines);
}

QString normalizeMeetingMinutesMarkdown(const QString &markdown)
{
    return throughLines(markdown, normalizeMeetingMinutesLines);
}

QString normalizeMarkdownListIndents(const QString &markdown)
{
    return throughLines(markdown, listIndents);
}

QString normalizeOrderedListChildIndents(const QString &markdown)
{
    return throughLines(markdown, orderedChildIndents);
}

QString normalizeMarkdownTableBreaks(const QString &markdown)
{
    return throughLines(markdown, tableBreaks);
}

} // namespace vexo
