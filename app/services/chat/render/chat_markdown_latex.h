#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vexo {

// One formula as read from its delimiters: "$$…$$" and "\[…\]" are display formulas, "\(…\)"
// inline ones; content is the text between the delimiters, untrimmed.
struct VexoMarkdownLatexParse
{
    QString content;
    bool isInline = false;

    bool operator==(const VexoMarkdownLatexParse &) const = default;
};

// The delimiters of a whole match, or none (a single "$" never delimits a formula).
[[nodiscard]] std::optional<VexoMarkdownLatexParse> parseVexoMarkdownLatexDelimiters(const QString &match);

// A doubled backslash before a command name or a brace becomes one; "\\ " line breaks stay.
[[nodiscard]] QString normalizeVexoMarkdownLatexContent(const QString &text);

struct ChatMarkdownFormula
{
    QString raw; // the whole match, delimiters included
    VexoMarkdownLatexParse parse;

    bool operator==(const ChatMarkdownFormula &) const = default;
};

// The Markdown text with each formula replaced by a placeholder the parser leaves alone, so a
// formula's "*", "_", "|" or "\" never becomes Markdown. Fenced code and code spans are skipped;
// a formula never spans a blank line (that would cross paragraphs).
struct ChatMarkdownLatexExtraction
{
    QString text;
    std::vector<ChatMarkdownFormula> formulas;
};
[[nodiscard]] ChatMarkdownLatexExtraction extractChatMarkdownLatex(const QString &markdown);

// Walks text, calling onText for the plain stretches and onFormula with the index of each
// placeholder's formula.
template<typename OnText, typename OnFormula>
void forEachChatMarkdownLatexPiece(const QString &text, OnText onText, OnFormula onFormula);

inline constexpr QChar kChatMarkdownFormulaOpen{0xE000};
inline constexpr QChar kChatMarkdownFormulaClose{0xE001};

template<typename OnText, typename OnFormula>
void forEachChatMarkdownLatexPiece(const QString &text, OnText onText, OnFormula onFormula)
{
    qsizetype cursor = 0;
    while (cursor < text.size()) {
        const qsizetype open = text.indexOf(kChatMarkdownFormulaOpen, cursor);
        const qsizetype close = open < 0 ? -1 : text.indexOf(kChatMarkdownFormulaClose, open + 1);
        if (close < 0) {
            onText(text.mid(cursor));
            return;
        }
        bool ok = false;
        const int index = QStringView(text).mid(open + 1, close - open - 1).toInt(&ok);
        if (!ok) {
            onText(text.mid(cursor, close + 1 - cursor));
        } else {
            if (open > cursor)
                onText(text.mid(cursor, open - cursor));
            onFormula(index);
        }
        cursor = close + 1;
    }
}

} // namespace vexo
