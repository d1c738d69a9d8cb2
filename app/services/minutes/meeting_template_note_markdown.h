#pragma once

#include <QString>

namespace vexo {

// The first line of a note that holds anything, and what follows it.
struct MeetingTemplateNoteLeadSplit
{
    QString lead; // untrimmed
    QString rest;

    [[nodiscard]] bool hasRest() const { return !rest.trimmed().isEmpty(); }
};

// True when the Markdown holds no words, only scaffolding: heading, list and quote markers,
// rules, table separators, emphasis marks and comments.
[[nodiscard]] bool isMeetingTemplateNoteMarkdownBlank(const QString &markdown);
// Puts the placeholder into the gaps a template leaves: empty list items that are no parent of a
// nested list, and label items ending in a colon. Every other line stays as it is.
[[nodiscard]] QString fillMeetingTemplateNoteMarkdownBlanks(const QString &markdown, const QString &placeholder);
// The lead line and the rest, without the one blank line that usually follows the lead.
[[nodiscard]] MeetingTemplateNoteLeadSplit splitMeetingTemplateNoteLeadLine(const QString &markdown);

} // namespace vexo
