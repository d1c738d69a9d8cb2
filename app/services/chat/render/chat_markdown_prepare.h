#pragma once

#include <QString>

namespace vexo {

// Text preparation of chat replies before the Markdown parser sees them. Every function is pure
// and never fails: input that matches no rule passes through unchanged.

// The placeholder that carries a line break inside a table row from sanitising to rendering.
inline constexpr QLatin1StringView kChatMarkdownCellBreak{"{{vexo-br}}"};

// HTML comments: whole comment lines (with their line break) and inline comments are dropped;
// an unterminated "<!--" stays.
[[nodiscard]] QString filterMarkdownHtmlCommentsForDisplay(const QString &text);
[[nodiscard]] QString omitMarkdownHtmlCommentLines(const QString &text);
[[nodiscard]] bool isMarkdownHtmlCommentLine(const QString &line);
[[nodiscard]] QString stripInlineMarkdownHtmlComments(const QString &text);

// Every <img> tag becomes a Markdown image with its alt and src escaped for Markdown, or is
// dropped when it has no http(s) src: a tag never smuggles another scheme or markup in.
[[nodiscard]] QString convertChatMarkdownHtmlImagesToMarkdown(const QString &text);

// A line that, trimmed, starts and ends with "|" and has at least two characters.
[[nodiscard]] bool isChatMarkdownTableRow(const QString &line);
[[nodiscard]] QString protectChatMarkdownTableCellBreaks(const QString &text);
[[nodiscard]] QString restoreChatMarkdownTableCellBreaks(const QString &text);

// Comments, images, cell breaks, citation markers, the simple bold/italic/break/block tags. The
// five character entities are left for decodeChatMarkdownEntities, which runs on the parsed text
// so that a decoded "<" or "*" is shown as itself and never read as markup.
[[nodiscard]] QString sanitizeChatMarkdownHtml(const QString &text);
// "&amp;", "&lt;", "&gt;", "&quot;", "&#39;", each replaced everywhere in that order.
[[nodiscard]] QString decodeChatMarkdownEntities(const QString &text);

// Source-icon tags removed, quoted attributes (with a closing quote escaped by mistake) honoured.
[[nodiscard]] QString stripChatMarkdownSourceIcons(const QString &text);
// Index just after the source-icon tag that starts at start, or -1.
[[nodiscard]] qsizetype findChatMarkdownSourceIconTagEnd(const QString &text, qsizetype start);

// Two spaces (a hard line break) after each ordinary line followed by another ordinary line;
// code fences, tables, headings, list items and empty lines are left alone.
[[nodiscard]] QString applyChatMarkdownSoftLineBreaks(const QString &text);

// The whole preparation of one reply text: soft breaks when asked, source icons, sanitising.
[[nodiscard]] QString prepareChatMarkdownSource(const QString &text, bool softLineBreaks);

} // namespace vexo
