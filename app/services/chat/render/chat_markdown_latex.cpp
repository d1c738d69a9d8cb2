/*
 * Takes formulas out of Markdown text before it is parsed. extractChatMarkdownLatex walks the text
 * from left to right, copies fenced blocks and code spans verbatim with the help of the scanners
 * above it, and tests the rest for an opening delimiter. A match goes through
 * parseVexoMarkdownLatexDelimiters, and a placeholder with its index in the formulas vector takes
 * its place. Text and vector therefore belong together and the vector's order must not change.
 * normalizeVexoMarkdownLatexContent is a separate step that the walk does not call.
 */
#include "services/chat/render/chat_markdown_latex.h"

#include <QRegularExpression>

namespace vexo {

namespace {

// A line of only whitespace between two line breaks ends a paragraph.
bool latexSpansBlankLine(QStringView text)
{
    // The last line break with only whitespace after it so far, or -1. In "a\n \nb" the break at 1
    // is still held when the one at 3 arrives, so the text spans a blank line.
    qsizetype lineStart = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            if (lineStart >= 0)
                return true;
            lineStart = i;
        } else if (!c.isSpace()) {
            lineStart = -1;
        }
    }
    return false;
}

// The end (exclusive) of the fenced code block that opens on the line at start, or -1.
qsizetype latexFencedBlockEnd(const QString &text, qsizetype start)
{
    qsizetype i = start;
    int indent = 0;
    while (i < text.size() && text.at(i) == u' ' && indent < 4) {
        ++i;
        ++indent;
    }
    // Markdown reads four spaces of indent as an indented code block, so a fence may have three at
    // most.
    if (indent > 3 || i >= text.size() || (text.at(i) != u'`' && text.at(i) != u'~'))
        return -1;
    const QChar fence = text.at(i);
    qsizetype run = 0;
    while (i + run < text.size() && text.at(i + run) == fence)
        ++run;
    if (run < 3)
        return -1;
    qsizetype line = text.indexOf(u'\n', i);
    while (line >= 0) {
        const qsizetype next = line + 1;
        qsizetype j = next;
        while (j < text.size() && text.at(j) == u' ')
            ++j;
        qsizetype closing = 0;
        while (j + closing < text.size() && text.at(j + closing) == fence)
            ++closing;
        // The closing run may be longer than the opening one but not shorter: three backticks
        // inside a block opened by four are content.
        if (closing >= run) {
            const qsizetype end = text.indexOf(u'\n', j);
            return end < 0 ? text.size() : end;
        }
        line = text.indexOf(u'\n', next);
    }
    // An unclosed fence takes the rest of the text, so nothing in it is read as a formula.
    return text.size();
}

qsizetype latexBacktickRun(const QString &text, qsizetype at)
{
    qsizetype run = 0;
    while (at + run < text.size() && text.at(at + run) == u'`')
        ++run;
    return run;
}

// The end of the code span opening with the backtick run at at, or -1 when it never closes.
qsizetype latexCodeSpanEnd(const QString &text, qsizetype at, qsizetype run)
{
    qsizetype i = at + run;
    while (i < text.size()) {
        const qsizetype next = text.indexOf(u'`', i);
        if (next < 0)
            return -1;
        const qsizetype closing = latexBacktickRun(text, next);
        if (closing == run)
            return next + closing;
        // A run of another length is skipped whole: in "``a`b``" the single backtick does not
        // close the span.
        i = next + closing;
    }
    return -1;
}

} // namespace

std::optional<VexoMarkdownLatexParse> parseVexoMarkdownLatexDelimiters(const QString &match)
{
    // Four characters are only the two delimiters, so an empty formula counts as none.
    if (match.size() <= 4)
        return std::nullopt;
    const QString content = match.mid(2, match.size() - 4);
    if (match.startsWith(QLatin1StringView("$$")) && match.endsWith(QLatin1StringView("$$")))
        return VexoMarkdownLatexParse{content, false};
    if (match.startsWith(QLatin1StringView("\\[")) && match.endsWith(QLatin1StringView("\\]")))
        return VexoMarkdownLatexParse{content, false};
    if (match.startsWith(QLatin1StringView("\\(")) && match.endsWith(QLatin1StringView("\\)")))
        return VexoMarkdownLatexParse{content, true};
    return std::nullopt;
}

QString normalizeVexoMarkdownLatexContent(const QString &text)
{
    // Each pattern matches two actual backslashes. In the replacement the first backslash is
    // literal and the second starts the backreference, so "\\frac" becomes "\frac".
    static const QRegularExpression command(QStringLiteral("\\\\\\\\([A-Za-z]+)"));
    static const QRegularExpression brace(QStringLiteral("\\\\\\\\([{}])"));
    QString out = text;
    out.replace(command, QStringLiteral("\\\\1"));
    out.replace(brace, QStringLiteral("\\\\1"));
    return out;
}

ChatMarkdownLatexExtraction extractChatMarkdownLatex(const QString &markdown)
{
    ChatMarkdownLatexExtraction out;
    if (!markdown.contains(u'$') && !markdown.contains(u'\\'))
        return {markdown, {}};
    out.text.reserve(markdown.size());
    qsizetype i = 0;
    bool atLineStart = true;
    while (i < markdown.size()) {
        if (atLineStart) {
            const qsizetype fenceEnd = latexFencedBlockEnd(markdown, i);
            if (fenceEnd >= 0) {
                out.text += QStringView(markdown).mid(i, fenceEnd - i);
                i = fenceEnd;
                // i now stands on a line break or at the end, so atLineStart can stay true; the
                // next pass copies the break.
                continue;
            }
        }
        const QChar c = markdown.at(i);
        atLineStart = c == u'\n';
        if (c == u'`') {
            const qsizetype run = latexBacktickRun(markdown, i);
            const qsizetype end = latexCodeSpanEnd(markdown, i, run);
            // A run that never closes is copied as plain characters, and formulas after it are
            // still found.
            const qsizetype copyEnd = end < 0 ? i + run : end;
            out.text += QStringView(markdown).mid(i, copyEnd - i);
            i = copyEnd;
            continue;
        }
        QLatin1StringView closer;
        if (c == u'$' && i + 1 < markdown.size() && markdown.at(i + 1) == u'$')
            closer = QLatin1StringView("$$");
        else if (c == u'\\' && i + 1 < markdown.size() && markdown.at(i + 1) == u'[')
            closer = QLatin1StringView("\\]");
        else if (c == u'\\' && i + 1 < markdown.size() && markdown.at(i + 1) == u'(')
            closer = QLatin1StringView("\\)");
        if (!closer.isEmpty()) {
            // Searching from i + 3 leaves at least one character between the delimiters, which
            // gives the five characters the delimiter parse needs.
            const qsizetype close = markdown.indexOf(closer, i + 3);
            if (close >= 0 && !latexSpansBlankLine(QStringView(markdown).mid(i, close - i))) {
                const QString raw = markdown.mid(i, close + 2 - i);
                if (auto parse = parseVexoMarkdownLatexDelimiters(raw)) {
                    // The index is the vector's size before push_back, 0 for the first formula, so
                    // the placeholder has to be written first.
                    out.text += kChatMarkdownFormulaOpen + QString::number(out.formulas.size())
                              + kChatMarkdownFormulaClose;
                    out.formulas.push_back({raw, std::move(*parse)});
                    i = close + 2;
                    continue;
                }
            }
        }
        // An opener without a usable closer ends up here as well and stays in the text.
        out.text += c;
        ++i;
    }
    return out;
}

} // namespace vexo
