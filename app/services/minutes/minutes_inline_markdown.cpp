#include "services/minutes/minutes_inline_markdown.h"

#include <QRegularExpression>

namespace vexo {

namespace {

bool isWordChar(QChar c)
{
    return !c.isNull() && !c.isSpace() && !c.isPunct() && !c.isSymbol();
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

QString escapePlain(const QString &text, bool lineStart, MinutesInlineContext context)
{
    static const QRegularExpression entity(QStringLiteral("&#?[A-Za-z0-9]+;"));
    QString out;
    out.reserve(text.size() + 8);
    bool atLineStart = lineStart;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool blockStarts = context == MinutesInlineContext::block;
        if (c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('`')
            || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('~') || c == QLatin1Char('<')
            || (c == QLatin1Char('&')
                && entity.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch())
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
        atLineStart = c == QLatin1Char('\n') || (atLineStart && (c == QLatin1Char(' ') || c == QLatin1Char('\t')));
    }
    return out;
}

QString codeSpan(const QString &text)
{
    const QString fence = text.contains(QLatin1Char('`')) ? QStringLiteral("``") : QStringLiteral("`");
    const bool pad = text.startsWith(QLatin1Char('`')) || text.endsWith(QLatin1Char('`'));
    return fence + (pad ? QStringLiteral(" ") : QString()) + text + (pad ? QStringLiteral(" ") : QString()) + fence;
}

} // namespace

QString inlineMarkdown(const MinutesText &text, MinutesInlineContext context)
{
    const QList<MinutesTextRun> &runs = text.runs();
    QString out;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const MinutesTextRun &run = runs[r];
        const bool lineStart = out.isEmpty() || out.endsWith(QLatin1Char('\n'));
        if (run.formats == MinutesTextFormats {} && run.href.isEmpty()) {
            out += escapePlain(run.text, lineStart, context);
            continue;
        }
        // Delimiters hug the text: white space at either end stays outside them.
        const QString core = run.text.trimmed();
        if (core.isEmpty()) {
            out += escapePlain(run.text, lineStart, context);
            continue;
        }
        const qsizetype lead = run.text.indexOf(core);
        const QString before = run.text.left(lead);
        const QString after = run.text.mid(lead + core.size());
        out += before;

        QString body;
        if (run.formats.testFlag(MinutesTextFormat::code))
            body = codeSpan(core);
        else if (run.formats.testFlag(MinutesTextFormat::formula))
            body = QLatin1Char('$') + escapePlain(core, false, context) + QLatin1Char('$');
        else
            body = escapePlain(core, lineStart && before.isEmpty(), context);

        const bool bold = run.formats.testFlag(MinutesTextFormat::bold);
        const bool italic = run.formats.testFlag(MinutesTextFormat::italic);
        if (bold && italic) {
            body = QStringLiteral("***") + body + QStringLiteral("***");
        } else if (bold) {
            body = QStringLiteral("**") + body + QStringLiteral("**");
        } else if (italic) {
            const QChar prev = before.isEmpty() && !out.isEmpty() ? out.back() : QChar();
            const QChar next = after.isEmpty() && r + 1 < runs.size() && !runs[r + 1].text.isEmpty()
                ? runs[r + 1].text.front()
                : QChar();
            const QString mark = isWordChar(prev) || isWordChar(next) ? QStringLiteral("*") : QStringLiteral("_");
            body = mark + body + mark;
        }
        if (run.formats.testFlag(MinutesTextFormat::strikethrough))
            body = QStringLiteral("~~") + body + QStringLiteral("~~");
        if (run.formats.testFlag(MinutesTextFormat::underline))
            body = QStringLiteral("<u>") + body + QStringLiteral("</u>");
        if (!run.href.isEmpty())
            body = QLatin1Char('[') + body + QStringLiteral("](") + run.href + QLatin1Char(')');
        out += body + after;
    }
    return out;
}

} // namespace vexo
