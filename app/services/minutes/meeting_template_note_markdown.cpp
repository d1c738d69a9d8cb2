/*
 * Works on template notes line by line, with regular expressions instead of a Markdown parser. One
 * function tells whether a note holds any text besides its markup, one puts a placeholder into
 * list items that lack a value, and one separates the first line with text from the rest. They
 * share no state and return new values, leaving their input unchanged.
 */
#include "services/minutes/meeting_template_note_markdown.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vexo {

namespace {

const QRegularExpression &templateNoteListItemLine()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\s*)([-*+]|\d+\. )(.*)$)"));
    return pattern;
}

// Removes a leading match of pattern, once.
void removeTemplateNotePrefix(QString &line, const QRegularExpression &pattern)
{
    if (const auto match = pattern.match(line); match.hasMatch())
        line.remove(0, match.capturedLength(0));
}

bool nextTemplateNoteLineIsNestedList(const QStringList &lines, qsizetype index, qsizetype indent)
{
    for (qsizetype next = index + 1; next < lines.size(); ++next) {
        if (lines[next].trimmed().isEmpty())
            continue;
        // The first line that is not blank decides. Indent is counted in characters, so a tab
        // counts as one.
        const auto match = templateNoteListItemLine().match(lines[next]);
        return match.hasMatch() && match.capturedLength(1) > indent;
    }
    return false;
}

// A label item ("Owner:") with nothing after its last colon gets the placeholder as its value.
QString templateNoteValueAfterLabelColon(const QString &content, const QString &placeholder)
{
    // Accepts the full-width colon too and takes whichever comes last; without either the result
    // is -1. "Time 10:30" stays as it is because text follows its last colon.
    const qsizetype colon = std::max(content.lastIndexOf(QChar(0xFF1A)), content.lastIndexOf(QLatin1Char(':')));
    if (colon < 0 || !content.mid(colon + 1).trimmed().isEmpty())
        return content;
    return content.left(colon + 1) + placeholder;
}

} // namespace

bool isMeetingTemplateNoteMarkdownBlank(const QString &markdown)
{
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rule(QStringLiteral(R"(^(-{3,}|\*{3,}|_{3,})$)"));
    static const QRegularExpression tableRule(QStringLiteral(R"(^\|?[\s\-:|]+\|?$)"));
    static const QRegularExpression heading(QStringLiteral(R"(^#{1,6}\s*)"));
    static const QRegularExpression unordered(QStringLiteral(R"(^[-*+]\s*)"));
    static const QRegularExpression ordered(QStringLiteral(R"(^\d+\.\s*)"));
    static const QRegularExpression quote(QStringLiteral(R"(^>\s*)"));
    static const QRegularExpression decorators(QStringLiteral(R"([*_`~\[\]#]+)"));
    QString text = markdown;
    // Comments can span lines, so they go before the text is split. One that is never closed stays
    // and counts as text.
    text.remove(comment);
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        if (line.isEmpty() || rule.match(line).hasMatch() || tableRule.match(line).hasMatch())
            continue;
        // Each prefix is removed at most once, in this order. "- [ ]" loses its bullet here and
        // its brackets below, so an empty checkbox counts as blank.
        removeTemplateNotePrefix(line, heading);
        removeTemplateNotePrefix(line, unordered);
        removeTemplateNotePrefix(line, ordered);
        removeTemplateNotePrefix(line, quote);
        // Bars become spaces so that a table row counts by the text in its cells.
        line.replace(QLatin1Char('|'), QLatin1Char(' '));
        line.remove(decorators);
        if (!line.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString fillMeetingTemplateNoteMarkdownBlanks(const QString &markdown, const QString &placeholder)
{
    // An empty placeholder would fill nothing, so the text is returned as it came.
    if (markdown.trimmed().isEmpty() || placeholder.isEmpty())
        return markdown;
    QStringList lines = markdown.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto match = templateNoteListItemLine().match(lines[i]);
        if (!match.hasMatch())
            continue;
        const QString indent = match.captured(1);
        const QString marker = match.captured(2);
        const QString content = match.captured(3);
        if (!content.trimmed().isEmpty())
            lines[i] = indent + marker + templateNoteValueAfterLabelColon(content, placeholder);
        else if (!nextTemplateNoteLineIsNestedList(lines, i, indent.size()))
            lines[i] = indent + marker + placeholder;
    }
    return lines.join(QLatin1Char('\n'));
}

// The first line with text is returned unchanged, markup included. Blank lines before it are
// dropped, and a text of blank lines only gives two empty parts.
MeetingTemplateNoteLeadSplit splitMeetingTemplateNoteLeadLine(const QString &markdown)
{
    if (markdown.isEmpty())
        return {};
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    const auto lead = std::find_if(lines.begin(), lines.end(), [](const QString &line) { return !line.trimmed().isEmpty(); });
    if (lead == lines.end())
        return {};
    qsizetype restStart = (lead - lines.begin()) + 1;
    // Only one separating blank line is dropped. For "\n# Weekly\n\nText" the lead is at index 1,
    // restStart goes from 2 to 3 and the rest is "Text"; a second blank line would stay in the
    // rest.
    if (restStart < lines.size() && lines[restStart].trimmed().isEmpty())
        ++restStart;
    return { *lead, lines.mid(restStart).join(QLatin1Char('\n')) };
}

} // namespace vexo
