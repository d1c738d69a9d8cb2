/*
 * Flattens parsed Markdown into plain text by walking the block tree depth first. appendLines()
 * adds to one shared list, which chatMarkdownCopiedText() joins with line ends; the overload for
 * raw Markdown prepares and parses it first. Quotes, lists and items add no marker or line of
 * their own, just those of their children.
 */
#include "services/chat/render/chat_markdown_copied_text.h"

#include "services/chat/render/chat_markdown_prepare.h"

#include <QStringList>

namespace vexo {

namespace {

void appendLines(const ChatMarkdownBlock &block, QStringList &lines)
{
    switch (block.kind) {
    case ChatMarkdownBlockKind::paragraph:
    case ChatMarkdownBlockKind::heading: {
        const QString text = chatMarkdownPlainText(block.inlines);
        // A paragraph holding just a picture has no plain text, so it leaves no empty line.
        if (!text.trimmed().isEmpty())
            lines.append(text);
        break;
    }
    case ChatMarkdownBlockKind::code: lines.append(block.code); break;
    case ChatMarkdownBlockKind::quote:
    case ChatMarkdownBlockKind::list:
    case ChatMarkdownBlockKind::item:
        for (const ChatMarkdownBlock &child : block.children)
            appendLines(child, lines);
        break;
    case ChatMarkdownBlockKind::table:
        for (const std::vector<ChatMarkdownInlines> &row : block.rows) {
            QStringList cells;
            // A line break inside a cell would split the row: cells "a\nb" and "c" become "a b", a
            // tab and "c".
            for (const ChatMarkdownInlines &cell : row)
                cells.append(chatMarkdownPlainText(cell).replace(u'\n', u' '));
            lines.append(cells.join(u'\t'));
        }
        break;
    case ChatMarkdownBlockKind::rule: break;
    }
}

} // namespace

QString chatMarkdownCopiedText(const std::vector<ChatMarkdownBlock> &blocks)
{
    QStringList lines;
    for (const ChatMarkdownBlock &block : blocks)
        appendLines(block, lines);
    return lines.join(u'\n');
}

QString chatMarkdownCopiedText(const QString &markdown, bool softLineBreaks)
{
    return chatMarkdownCopiedText(parseChatMarkdownDocument(prepareChatMarkdownSource(markdown, softLineBreaks)));
}

} // namespace vexo
