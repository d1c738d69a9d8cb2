/*
 * Finds a block's reading direction by searching its text in document order and stopping at the
 * first piece that has one. Containers recurse into their children and tables go row by row, both
 * ending in inlinesDirection(), which asks textReadingDirection() about each text piece. Nothing
 * is stored between calls.
 */
#include "services/chat/render/chat_markdown_direction.h"

#include "utils/text_direction.h"

#include <QList>

namespace vexo {

namespace {

std::optional<Qt::LayoutDirection> inlinesDirection(const ChatMarkdownInlines &inlines)
{
    for (const ChatMarkdownInline &piece : inlines) {
        // Code, formulas and pictures say nothing of the language around them.
        if (piece.kind != ChatMarkdownInlineKind::text)
            continue;
        if (const auto found = textReadingDirection(piece.text))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<Qt::LayoutDirection> chatMarkdownBlockDirection(const ChatMarkdownBlock &block)
{
    switch (block.kind) {
    case ChatMarkdownBlockKind::paragraph:
    case ChatMarkdownBlockKind::heading: return inlinesDirection(block.inlines);
    case ChatMarkdownBlockKind::quote:
    case ChatMarkdownBlockKind::list:
    case ChatMarkdownBlockKind::item:
        // A list whose first item is 42 and whose second is Arabic reads right to left: the first
        // item yields nothing, so the search moves on.
        for (const ChatMarkdownBlock &child : block.children) {
            if (const auto found = chatMarkdownBlockDirection(child))
                return found;
        }
        return std::nullopt;
    case ChatMarkdownBlockKind::table:
        for (const auto &row : block.rows) {
            for (const ChatMarkdownInlines &cell : row) {
                if (const auto found = inlinesDirection(cell))
                    return found;
            }
        }
        return std::nullopt;
    case ChatMarkdownBlockKind::code:
    case ChatMarkdownBlockKind::rule: return std::nullopt;
    }
    // Reached only by a kind outside the cases above, each of which returns.
    return std::nullopt;
}

} // namespace vexo
