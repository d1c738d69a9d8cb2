#pragma once

#include <QString>

struct cmark_node;

namespace vexo {

// Emphasis the way Chinese minutes and replies are written. Under CommonMark's flanking rules a
// "*" run with punctuation inside it needs a blank or punctuation outside it, so "**重要：**内容"
// and "*注：*说明" stay literal asterisks, yet servers and models mean them as emphasis. Every
// reader of such Markdown runs both passes around its cmark-gfm parse:
// markCjkEmphasis before feeding the parser stands in for the unescaped "*" runs beside CJK text
// (outside code), and applyCjkEmphasis afterwards makes the pairs of stand-ins emphasis ("*"),
// strong ("**") or both ("***") and turns every other stand-in back into "*".
[[nodiscard]] QString markCjkEmphasis(const QString &markdown);
void applyCjkEmphasis(cmark_node *document);

// Whether "*" runs around a text, with the given characters outside and inside them, read as
// emphasis by the library and the passes above together.
[[nodiscard]] bool cjkEmphasisHolds(QChar before, QChar first, QChar last, QChar after);

// CJK ideographs, kana, hangul and their punctuation and full-width forms: beside such a character a
// "*" run counts as emphasis by the rule above.
[[nodiscard]] bool isCjkEmphasisNeighbour(QChar c);

} // namespace vexo
