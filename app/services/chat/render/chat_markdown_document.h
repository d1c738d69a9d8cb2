#pragma once

#include "services/chat/render/chat_markdown_latex.h"

#include <QString>

#include <vector>

namespace vexo {

// The parsed form of one chat reply: what the widgets lay out. Built from the GitHub-flavoured
// Markdown tree with raw HTML kept as literal text and only openable links kept as links.

enum class ChatMarkdownInlineKind { text, code, lineBreak, formula, image };

enum ChatMarkdownInlineFormat : unsigned {
    chatMarkdownBold = 1u << 0,
    chatMarkdownItalic = 1u << 1,
    chatMarkdownStrike = 1u << 2,
};

struct ChatMarkdownInline
{
    ChatMarkdownInlineKind kind = ChatMarkdownInlineKind::text;
    QString text;        // the text, the code, the formula's raw source or the image address
    unsigned formats = 0;
    QString link;        // the target of an enclosing link that may be opened; empty otherwise
    VexoMarkdownLatexParse formula;

    bool operator==(const ChatMarkdownInline &) const = default;
};
using ChatMarkdownInlines = std::vector<ChatMarkdownInline>;

enum class ChatMarkdownBlockKind { paragraph, heading, code, quote, list, item, table, rule };

enum class ChatMarkdownTask { none, open, done };

struct ChatMarkdownBlock
{
    ChatMarkdownBlockKind kind = ChatMarkdownBlockKind::paragraph;
    ChatMarkdownInlines inlines;           // paragraph, heading
    int level = 0;                         // heading level
    QString codeLanguage, code;            // code block
    std::vector<ChatMarkdownBlock> children; // quote and item: blocks; list: items
    bool ordered = false;                  // list
    int start = 1;                         // list: the first item's number
    ChatMarkdownTask task = ChatMarkdownTask::none; // item
    // table: header row first; every row has the header's column count
    std::vector<std::vector<ChatMarkdownInlines>> rows;
    bool hasHeader = false;

    bool operator==(const ChatMarkdownBlock &) const = default;
};

// Parses prepared Markdown (after prepareChatMarkdownSource) into its top-level blocks.
[[nodiscard]] std::vector<ChatMarkdownBlock> parseChatMarkdownDocument(const QString &prepared);

// The source lines of one top-level node of a parse, 1-based as the parser counts them (0 where
// it gives none), and whether the node made a block (empty paragraphs make none).
struct ChatMarkdownNodeSpan
{
    int firstLine = 0;
    int lastLine = 0;
    bool hasBlock = false;
};

struct ChatMarkdownParse
{
    std::vector<ChatMarkdownBlock> blocks;
    std::vector<ChatMarkdownNodeSpan> nodes; // one per top-level node, in order
};

// Parses Markdown whose formulas extractChatMarkdownLatex already replaced; formulas are that
// extraction's, so placeholders keep their meaning when only a part of its text is parsed.
[[nodiscard]] ChatMarkdownParse parseExtractedChatMarkdown(QStringView extracted,
                                                           const std::vector<ChatMarkdownFormula> &formulas);

// Whether a link target may leave the app: http, https and mailto only; never the app's own
// scheme, file:, or script addresses.
[[nodiscard]] bool isChatMarkdownOpenableLink(const QString &target);

// The plain text of inlines (formulas by their source), as copied or measured.
[[nodiscard]] QString chatMarkdownPlainText(const ChatMarkdownInlines &inlines);

} // namespace vexo
