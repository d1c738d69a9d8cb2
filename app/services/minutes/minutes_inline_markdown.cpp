#include "services/minutes/minutes_inline_markdown.h"

#include "common/markdown_cjk_emphasis.h"

#include <QRegularExpression>

namespace vexo {

namespace {

bool isWordChar(QChar c)
{
    return !c.isNull() && !c.isSpace() && !c.isPunct() && !c.isSymbol();
}

// Punctuation as the emphasis rules of CommonMark count it.
bool isMarkdownPunctuation(QChar c)
{
    return c.isPunct() || (c.unicode() < 0x80 && c.isSymbol());
}

bool isDelimiterChar(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~');
}

bool isEntity(const QString &text, qsizetype at)
{
    static const QRegularExpression entity(QStringLiteral("&#?[A-Za-z0-9]+;"));
    return entity.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
}

bool isAlwaysEscaped(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('`')
        || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('~') || c == QLatin1Char('<');
}

// Characters that would start a block when they open a line.
bool startsBlock(const QString &text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c == QLatin1Char('#') || c == QLatin1Char('>') || c == QLatin1Char('-') || c == QLatin1Char('+')
        || c == QLatin1Char('=') || c == QLatin1Char('|'))
        return true;
    return false;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString blankEntity(QChar c)
{
    return c == QLatin1Char('\t') ? QStringLiteral("&#9;") : QStringLiteral("&#32;");
}

// A line break written as a character reference: it reads back as a line break of the text but
// neither ends the Markdown line nor is lost at the end of a block.
const QLatin1String lineBreakEntity("&#10;");

// lineStart: the text opens a line; lineEndsAfter: a line ends right after it. A block's lines
// lose the blanks at their ends when read, so the outermost ones are written as character
// references.
QString escapePlain(const QString &text, bool lineStart, MinutesInlineContext context, bool lineEndsAfter = false)
{
    const bool blockStarts = context != MinutesInlineContext::tableCell;
    QString out;
    out.reserve(text.size() + 8);
    bool atLineStart = lineStart;
    bool lineOpened = lineStart;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') && context == MinutesInlineContext::heading) {
            // A heading has one line; escapes as at a line start are harmless after this.
            out += lineBreakEntity;
            atLineStart = true;
            lineOpened = true;
            continue;
        }
        if (c == QLatin1Char('\n') && lineOpened && context == MinutesInlineContext::block) {
            // An empty line would end the paragraph; a backslash there makes it a hard line break.
            out += QStringLiteral("\\\n");
            atLineStart = true;
            continue;
        }
        const bool endsLine = i + 1 == text.size() ? lineEndsAfter : text.at(i + 1) == QLatin1Char('\n');
        if (blockStarts && isBlank(c) && (lineOpened || endsLine)) {
            out += blankEntity(c);
            atLineStart = false;
            lineOpened = false;
            continue;
        }
        lineOpened = false;
        if (isAlwaysEscaped(c) || (c == QLatin1Char('&') && isEntity(text, i))
            || (blockStarts && atLineStart && startsBlock(text, i))) {
            out += QLatin1Char('\\');
            out += c;
        } else if (blockStarts && atLineStart && c.isDigit()) {
            // "1." or "1)" opening a line would start a numbered list.
            qsizetype j = i;
            while (j < text.size() && text.at(j).isDigit())
                ++j;
            out += text.mid(i, j - i);
            if (j < text.size() && (text.at(j) == QLatin1Char('.') || text.at(j) == QLatin1Char(')'))) {
                out += QLatin1Char('\\');
                out += text.at(j);
                ++j;
            }
            i = j - 1;
        } else {
            out += c;
        }
        atLineStart = c == QLatin1Char('\n') || (atLineStart && isBlank(c));
        lineOpened = c == QLatin1Char('\n');
    }
    return out;
}

QString codeSpan(const QString &text)
{
    qsizetype longest = 0;
    qsizetype current = 0;
    for (const QChar c : text) {
        current = c == QLatin1Char('`') ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    const QString fence(longest + 1, QLatin1Char('`'));
    const bool pad = text.startsWith(QLatin1Char('`')) || text.endsWith(QLatin1Char('`'));
    return fence + (pad ? QStringLiteral(" ") : QString()) + text + (pad ? QStringLiteral(" ") : QString()) + fence;
}

// A link destination that reads back as the same address.
QString linkDestination(const QString &href)
{
    QString out;
    bool angled = false;
    for (qsizetype i = 0; i < href.size(); ++i) {
        const QChar c = href.at(i);
        if (c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(')'))
            angled = true;
        if (c == QLatin1Char('\\') || c == QLatin1Char('<') || c == QLatin1Char('>') || (c == QLatin1Char('&') && isEntity(href, i)))
            out += QLatin1Char('\\');
        out += c;
    }
    return angled ? QLatin1Char('<') + out + QLatin1Char('>') : out;
}

// "![" would make the link an image.
void appendLink(QString &out, const QString &text, const QString &href)
{
    if (out.endsWith(QLatin1Char('!')))
        out.insert(out.size() - 1, QLatin1Char('\\'));
    out += QLatin1Char('[') + text + QStringLiteral("](") + linkDestination(href) + QLatin1Char(')');
}

// Where an address that the reader links by itself ends: at a blank or "<", less the
// punctuation and unmatched ")" that the reader leaves outside the link.
qsizetype addressEnd(const QString &text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !text.at(end).isSpace() && text.at(end) != QLatin1Char('<'))
        ++end;
    static const QString trailing = QStringLiteral("?!.,:*_~'\"");
    while (end > from) {
        const QChar last = text.at(end - 1);
        if (trailing.contains(last)) {
            --end;
        } else if (last == QLatin1Char(')')) {
            const QStringView link = QStringView(text).mid(from, end - from);
            if (link.count(QLatin1Char(')')) <= link.count(QLatin1Char('(')))
                break;
            --end;
        } else {
            break;
        }
    }
    return end;
}

// The address that the reader would make a link of at the offset, and the length it takes.
std::optional<std::pair<QString, qsizetype>> addressAt(const QString &text, qsizetype at)
{
    const QStringView rest = QStringView(text).mid(at);
    const QChar before = at > 0 ? text.at(at - 1) : QChar();
    QString prefix;
    if (rest.startsWith(QLatin1String("www."))) {
        if (!before.isNull() && !before.isSpace() && !QStringLiteral("*_~(").contains(before))
            return std::nullopt;
        prefix = QStringLiteral("http://");
    } else if (rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || rest.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        if (before.unicode() < 0x80 && before.isLetter())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const qsizetype end = addressEnd(text, at);
    const qsizetype scheme = rest.indexOf(QLatin1Char('.')) == 3 ? 4 : rest.indexOf(QLatin1String("://")) + 3;
    if (end - at <= scheme)
        return std::nullopt;
    return std::pair { prefix + text.mid(at, end - at), end - at };
}

// Plain text; addresses that the reader would link by itself are written as links, since the
// reader takes their escapes for part of the address.
void appendPlain(QString &out, const QString &text, bool lineStart, MinutesInlineContext context, bool lineEndsAfter)
{
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('w') && c != QLatin1Char('h') && c != QLatin1Char('H') && c != QLatin1Char('f') && c != QLatin1Char('F'))
            continue;
        const std::optional<std::pair<QString, qsizetype>> address = addressAt(text, i);
        if (!address)
            continue;
        out += escapePlain(text.mid(done, i - done), lineStart && done == 0, context);
        appendLink(out, escapePlain(text.mid(i, address->second), false, context), address->first);
        done = i + address->second;
        i = done - 1;
    }
    out += escapePlain(text.mid(done), lineStart && done == 0, context, lineEndsAfter);
}

// The first character that the run after r starts with in Markdown, as far as the emphasis
// rules care.
QChar nextRunLead(const QList<MinutesTextRun> &runs, qsizetype r)
{
    if (r + 1 >= runs.size() || runs[r + 1].text.isEmpty())
        return QChar();
    const MinutesTextRun &next = runs[r + 1];
    const QChar first = next.text.front();
    if (next.formats == MinutesTextFormats {} && next.href.isEmpty())
        return isAlwaysEscaped(first) ? QLatin1Char('\\') : first;
    if (first.isSpace())
        return first;
    if (next.formats.testFlag(MinutesTextFormat::raw))
        return first;
    if (!next.href.isEmpty())
        return QLatin1Char('[');
    if (next.formats.testFlag(MinutesTextFormat::underline))
        return QLatin1Char('<');
    if (next.formats.testFlag(MinutesTextFormat::strikethrough))
        return QLatin1Char('~');
    if (next.formats & (MinutesTextFormat::bold | MinutesTextFormat::italic))
        return QLatin1Char('*');
    return next.formats.testFlag(MinutesTextFormat::code) ? QLatin1Char('`') : QLatin1Char('$');
}

// Whether "*", "_" or "~" around a text with the given first and last characters open and close
// where they stand: punctuation at the text's edge needs a blank or punctuation beside the
// delimiter (as "**重要：**内容" lacks), and a delimiter must not run into another one.
bool delimitersHold(QChar first, QChar last, QChar before, QChar after)
{
    const auto blankOrPunctuation = [](QChar c) { return c.isNull() || c.isSpace() || isMarkdownPunctuation(c); };
    if (isDelimiterChar(before) || isDelimiterChar(after))
        return false;
    return (!isMarkdownPunctuation(first) || blankOrPunctuation(before)) && (!isMarkdownPunctuation(last) || blankOrPunctuation(after));
}

// Whether "*" delimiters that fail the rule above still read as emphasis by the CJK rule of the
// reader.
bool cjkDelimitersHold(QChar first, QChar last, QChar before, QChar after)
{
    return !isDelimiterChar(before) && !isDelimiterChar(after) && cjkEmphasisHolds(before, first, last, after);
}

// The runs of a text as written: outside a table cell, code spans cannot hold a line break, so
// each line of code is a span of its own with a plain line break between them.
QList<MinutesTextRun> writtenRuns(const MinutesText &text, MinutesInlineContext context)
{
    QList<MinutesTextRun> runs;
    for (const MinutesTextRun &run : text.runs()) {
        if (context == MinutesInlineContext::tableCell || !run.formats.testFlag(MinutesTextFormat::code)
            || !run.text.contains(QLatin1Char('\n'))) {
            runs.append(run);
            continue;
        }
        const QStringList lines = run.text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                runs.append(MinutesTextRun { QStringLiteral("\n"), {}, {} });
            if (!lines[i].isEmpty())
                runs.append(MinutesTextRun { lines[i], run.formats, run.href });
        }
    }
    return runs;
}

} // namespace

QString inlineMarkdown(const MinutesText &text, MinutesInlineContext context)
{
    // Line breaks at the end of a block's text would be lost with the blank lines after it.
    const QString plain = text.plainText();
    qsizetype trailingBreaks = 0;
    if (context == MinutesInlineContext::block) {
        while (trailingBreaks < plain.size() && plain.at(plain.size() - 1 - trailingBreaks) == QLatin1Char('\n'))
            ++trailingBreaks;
    }
    const QList<MinutesTextRun> runs
        = writtenRuns(trailingBreaks > 0 ? text.slice(0, plain.size() - trailingBreaks) : text, context);
    QString out;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const MinutesTextRun &run = runs[r];
        const bool lineStart = out.isEmpty() || out.endsWith(QLatin1Char('\n'));
        const bool lastRun = r + 1 == runs.size() || runs[r + 1].text.startsWith(QLatin1Char('\n'));
        if (run.formats == MinutesTextFormats {} && run.href.isEmpty()) {
            appendPlain(out, run.text, lineStart, context, lastRun);
            continue;
        }
        if (run.formats.testFlag(MinutesTextFormat::raw)) {
            out += run.text;
            continue;
        }
        // Delimiters hug the text: white space at either end stays outside them.
        const QString core = run.text.trimmed();
        if (core.isEmpty()) {
            out += escapePlain(run.text, lineStart, context, lastRun);
            continue;
        }
        const qsizetype lead = run.text.indexOf(core);
        const QString before = run.text.left(lead);
        const QString after = run.text.mid(lead + core.size());
        out += escapePlain(before, lineStart, context);

        QString body;
        if (run.formats.testFlag(MinutesTextFormat::code))
            body = codeSpan(core);
        else if (run.formats.testFlag(MinutesTextFormat::formula))
            body = QLatin1Char('$') + escapePlain(core, false, context) + QLatin1Char('$');
        else
            body = escapePlain(core, lineStart && before.isEmpty(), context);

        const bool bold = run.formats.testFlag(MinutesTextFormat::bold);
        const bool italic = run.formats.testFlag(MinutesTextFormat::italic);
        const bool struck = run.formats.testFlag(MinutesTextFormat::strikethrough);
        const QChar prev = !out.isEmpty() ? out.back() : QChar();
        const QChar next = !after.isEmpty() ? after.front() : nextRunLead(runs, r);
        // Inside underline tags or link brackets the delimiters stand next to those.
        const bool wrapped = run.formats.testFlag(MinutesTextFormat::underline) || !run.href.isEmpty();
        // Each layer of delimiters has the next one inside it: "~~" stands beside "*".
        const bool emphasised = bold || italic;
        const bool plainHold = delimitersHold(body.front(), body.back(), prev, next);
        // Chinese emphasis beside full-width punctuation keeps the "*" form the server writes.
        const bool cjkHold = !plainHold && emphasised && !struck && cjkDelimitersHold(body.front(), body.back(), prev, next);
        const bool marks = wrapped || cjkHold
            || (plainHold && (!struck || !emphasised || delimitersHold(QLatin1Char('*'), QLatin1Char('*'), prev, next)));
        if (bold && italic) {
            body = marks ? QStringLiteral("***") + body + QStringLiteral("***") : QStringLiteral("<strong><em>") + body + QStringLiteral("</em></strong>");
        } else if (bold) {
            body = marks ? QStringLiteral("**") + body + QStringLiteral("**") : QStringLiteral("<strong>") + body + QStringLiteral("</strong>");
        } else if (italic && !marks) {
            body = QStringLiteral("<em>") + body + QStringLiteral("</em>");
        } else if (italic) {
            const QChar mark = cjkHold || isWordChar(prev) || isWordChar(next) ? QLatin1Char('*') : QLatin1Char('_');
            body = mark + body + mark;
        }
        if (struck)
            body = marks ? QStringLiteral("~~") + body + QStringLiteral("~~") : QStringLiteral("<del>") + body + QStringLiteral("</del>");
        if (run.formats.testFlag(MinutesTextFormat::underline))
            body = QStringLiteral("<u>") + body + QStringLiteral("</u>");
        if (!run.href.isEmpty())
            appendLink(out, body, run.href);
        else
            out += body;
        out += escapePlain(after, false, context, lastRun);
    }
    for (qsizetype i = 0; i < trailingBreaks; ++i)
        out += lineBreakEntity;
    return out;
}

} // namespace vexo
