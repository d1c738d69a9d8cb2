/*
 * Parses Markdown with cmark-gfm and copies the tree into the app's own blocks and inlines.
 * Formulas are taken out of the text first and travel beside it as a list; the reader puts them
 * back by index, as formula inlines in prose and as source text in code and HTML. ChatMdReader
 * walks the tree recursively, with readBlock() for structure and readInline() for text, carrying
 * the formats and link in force in two members. The result holds copies, so the cmark tree is
 * freed when parsing returns.
 */
#include "services/chat/render/chat_markdown_document.h"

#include "common/markdown_cjk_emphasis.h"
#include "services/chat/render/chat_markdown_prepare.h"
#include "utils/external_url.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QUrl>

#include <algorithm>
#include <memory>

namespace vexo {

namespace {

struct ChatMdParserFree
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
// Freeing the root releases the whole tree, so no child node is freed on its own.
struct ChatMdNodeFree
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

// Types are compared by name because cmark-gfm gives its extension nodes, such as table, their
// numbers at run time.
QLatin1StringView chatMdType(cmark_node *node)
{
    return QLatin1StringView(cmark_node_get_type_string(node));
}

QString chatMdLiteral(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// Holds the formulas by reference, so the list must outlive the reader.
class ChatMdReader
{
public:
    explicit ChatMdReader(const std::vector<ChatMarkdownFormula> &formulas)
        : m_formulas(formulas)
    {
    }

    std::vector<ChatMarkdownBlock> readBlocks(cmark_node *container)
    {
        std::vector<ChatMarkdownBlock> out;
        for (cmark_node *child = cmark_node_first_child(container); child; child = cmark_node_next(child))
            readBlock(child, out);
        return out;
    }

    ChatMarkdownParse readDocument(cmark_node *document)
    {
        ChatMarkdownParse parse;
        for (cmark_node *child = cmark_node_first_child(document); child; child = cmark_node_next(child)) {
            // readBlock() adds one block or none, and the count tells which. If the second of
            // three nodes yields nothing, blocks holds two entries while nodes holds three,
            // flagged true, false, true.
            const size_t before = parse.blocks.size();
            readBlock(child, parse.blocks);
            parse.nodes.push_back({cmark_node_get_start_line(child), cmark_node_get_end_line(child),
                                   parse.blocks.size() > before});
        }
        return parse;
    }

private:
    // Text shown as it was written: formulas back to their source, entities decoded.
    QString literalText(const QString &text) const
    {
        QString out;
        forEachChatMarkdownLatexPiece(
            text, [&](const QString &piece) { out += piece; },
            [&](int index) {
                // An index without a formula adds nothing rather than reading past the list.
                if (index >= 0 && size_t(index) < m_formulas.size())
                    out += m_formulas[size_t(index)].raw;
            });
        return decodeChatMarkdownEntities(out);
    }

    void addText(ChatMarkdownInlines &out, const QString &text)
    {
        forEachChatMarkdownLatexPiece(
            text,
            [&](const QString &piece) {
                const QString shown = restoreChatMarkdownTableCellBreaks(decodeChatMarkdownEntities(piece));
                if (shown.isEmpty())
                    return;
                // Text joins the run before it when formats and link match, so one style stays one
                // inline; a formula or line break in between starts a new run.
                if (!out.empty() && out.back().kind == ChatMarkdownInlineKind::text && out.back().formats == m_formats
                    && out.back().link == m_link)
                    out.back().text += shown;
                else
                    out.push_back({ChatMarkdownInlineKind::text, shown, m_formats, m_link, {}});
            },
            [&](int index) {
                if (index < 0 || size_t(index) >= m_formulas.size())
                    return;
                const ChatMarkdownFormula &formula = m_formulas[size_t(index)];
                // The inline's text is the formula's source, which is what chatMarkdownPlainText()
                // later returns for it.
                out.push_back({ChatMarkdownInlineKind::formula, formula.raw, m_formats, m_link, formula.parse});
            });
    }

    void readInlines(cmark_node *container, ChatMarkdownInlines &out)
    {
        for (cmark_node *node = cmark_node_first_child(container); node; node = cmark_node_next(node))
            readInline(node, out);
    }

    void withFormat(cmark_node *node, unsigned format, ChatMarkdownInlines &out)
    {
        // Formats add up on the way down and are put back on the way up: bold inside italic
        // carries both bits, and text after the bold carries italic alone.
        const unsigned saved = m_formats;
        m_formats |= format;
        readInlines(node, out);
        m_formats = saved;
    }

    void readInline(cmark_node *node, ChatMarkdownInlines &out)
    {
        const QLatin1StringView type = chatMdType(node);
        if (type == QLatin1String("text")) {
            addText(out, chatMdLiteral(node));
        } else if (type == QLatin1String("softbreak") || type == QLatin1String("linebreak")) {
            out.push_back({ChatMarkdownInlineKind::lineBreak, QStringLiteral("\n"), m_formats, m_link, {}});
        } else if (type == QLatin1String("code")) {
            out.push_back({ChatMarkdownInlineKind::code, literalText(chatMdLiteral(node)), m_formats, m_link, {}});
        } else if (type == QLatin1String("emph")) {
            withFormat(node, chatMarkdownItalic, out);
        } else if (type == QLatin1String("strong")) {
            withFormat(node, chatMarkdownBold, out);
        } else if (type == QLatin1String("strikethrough")) {
            withFormat(node, chatMarkdownStrike, out);
        } else if (type == QLatin1String("link")) {
            const char *url = cmark_node_get_url(node);
            const QString target = url ? QString::fromUtf8(url) : QString();
            const QString saved = m_link;
            // The outermost openable link wins, and a refused target leaves its text readable
            // without a link. The old value is put back below so that text after the link is not
            // linked.
            if (m_link.isEmpty() && isChatMarkdownOpenableLink(target))
                m_link = target;
            readInlines(node, out);
            m_link = saved;
        } else if (type == QLatin1String("image")) {
            const char *url = cmark_node_get_url(node);
            // The text field holds the picture's address here; the alternative text below the node
            // is not read.
            out.push_back({ChatMarkdownInlineKind::image, url ? QString::fromUtf8(url) : QString(), 0, {}, {}});
        } else if (type == QLatin1String("html_inline")) {
            addPlain(out, literalText(chatMdLiteral(node)));
        } else {
            // An inline type not named above still gives up its children, so the text inside it is
            // not lost.
            readInlines(node, out);
        }
    }

    // Raw HTML and other literal text: shown exactly, never read for formulas again.
    void addPlain(ChatMarkdownInlines &out, const QString &text)
    {
        if (!text.isEmpty())
            out.push_back({ChatMarkdownInlineKind::text, text, m_formats, m_link, {}});
    }

    ChatMarkdownInlines inlinesOf(cmark_node *node)
    {
        ChatMarkdownInlines out;
        // Cleared so that nothing carries over from an earlier block or table cell.
        m_formats = 0;
        m_link.clear();
        readInlines(node, out);
        return out;
    }

    ChatMarkdownBlock readTable(cmark_node *table)
    {
        ChatMarkdownBlock block;
        block.kind = ChatMarkdownBlockKind::table;
        size_t columns = 0;
        for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
            std::vector<ChatMarkdownInlines> cells;
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                cells.push_back(inlinesOf(cell));
            // The first row fixes the width, and later rows are padded or cut to it: with three
            // columns, a row of two cells gains an empty third.
            if (block.rows.empty()) {
                block.hasHeader = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
                columns = cells.size();
            }
            cells.resize(columns);
            block.rows.push_back(std::move(cells));
        }
        return block;
    }

    void readBlock(cmark_node *node, std::vector<ChatMarkdownBlock> &out)
    {
        const QLatin1StringView type = chatMdType(node);
        ChatMarkdownBlock block;
        if (type == QLatin1String("paragraph")) {
            block.inlines = inlinesOf(node);
            // A paragraph with nothing to show is dropped, whereas a heading is kept even when
            // empty.
            if (block.inlines.empty())
                return;
        } else if (type == QLatin1String("heading")) {
            block.kind = ChatMarkdownBlockKind::heading;
            block.level = cmark_node_get_heading_level(node);
            block.inlines = inlinesOf(node);
        } else if (type == QLatin1String("code_block")) {
            block.kind = ChatMarkdownBlockKind::code;
            const char *info = cmark_node_get_fence_info(node);
            // Just the first word of the fence info names the language: "cpp title=x" gives "cpp".
            block.codeLanguage = info ? QString::fromUtf8(info).trimmed().section(u' ', 0, 0) : QString();
            block.code = literalText(chatMdLiteral(node));
            // cmark ends the literal with a line end. Removing just one keeps blank lines at the
            // end of the code, so "a\n\n" becomes "a\n".
            if (block.code.endsWith(u'\n'))
                block.code.chop(1);
        } else if (type == QLatin1String("html_block")) {
            QString literal = literalText(chatMdLiteral(node));
            // Unlike code, an HTML block loses all its trailing line ends, and one that is blank
            // after that gives no block.
            while (literal.endsWith(u'\n'))
                literal.chop(1);
            if (literal.trimmed().isEmpty())
                return;
            block.inlines.push_back({ChatMarkdownInlineKind::text, literal, 0, {}, {}});
        } else if (type == QLatin1String("block_quote")) {
            block.kind = ChatMarkdownBlockKind::quote;
            block.children = readBlocks(node);
        } else if (type == QLatin1String("list")) {
            block.kind = ChatMarkdownBlockKind::list;
            block.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            // An ordered list keeps its first number, so one that opens with "3." starts at 3.
            block.start = block.ordered ? cmark_node_get_list_start(node) : 1;
            for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
                ChatMarkdownBlock entry;
                entry.kind = ChatMarkdownBlockKind::item;
                if (chatMdType(item) == QLatin1String("tasklist"))
                    entry.task = cmark_gfm_extensions_get_tasklist_item_checked(item) ? ChatMarkdownTask::done
                                                                                        : ChatMarkdownTask::open;
                entry.children = readBlocks(item);
                block.children.push_back(std::move(entry));
            }
        } else if (type == QLatin1String("table")) {
            block = readTable(node);
        } else if (type == QLatin1String("thematic_break")) {
            block.kind = ChatMarkdownBlockKind::rule;
        } else {
            // Other node types yield no block, which readDocument() records as a node without one.
            return;
        }
        out.push_back(std::move(block));
    }

    const std::vector<ChatMarkdownFormula> &m_formulas;
    // The formats and link in force at the current point of the walk; whoever changes them while
    // descending must restore them.
    unsigned m_formats = 0;
    QString m_link;
};

} // namespace

bool isChatMarkdownOpenableLink(const QString &target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return false;
    return isOpenableExternalUrl(QUrl(trimmed, QUrl::StrictMode), ExternalUrlKind::WebOrMail);
}

QString chatMarkdownPlainText(const ChatMarkdownInlines &inlines)
{
    QString out;
    for (const ChatMarkdownInline &piece : inlines) {
        // An image's text is its address, not words of the reply, so it is left out.
        if (piece.kind != ChatMarkdownInlineKind::image)
            out += piece.text;
    }
    return out;
}

namespace {

// Markdown's blank: spaces, tabs and line ends only. A form feed, a vertical tab or a space outside
// ASCII is text to the parser, so a streamed tail holding only such a line must be parsed as the
// whole text is.
bool isMarkdownBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    });
}

} // namespace

std::vector<ChatMarkdownBlock> parseChatMarkdownDocument(const QString &prepared)
{
    if (isMarkdownBlank(prepared))
        return {};
    // Formulas leave before cmark runs, since it could read TeX characters such as _ and * as
    // emphasis.
    const ChatMarkdownLatexExtraction extraction = extractChatMarkdownLatex(prepared);
    return parseExtractedChatMarkdown(extraction.text, extraction.formulas).blocks;
}

ChatMarkdownParse parseExtractedChatMarkdown(QStringView extracted, const std::vector<ChatMarkdownFormula> &formulas)
{
    if (isMarkdownBlank(extracted))
        return {};
    // Must come before the lookup below, which finds only registered extensions; one that is not
    // found is skipped.
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, ChatMdParserFree> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    for (const char *name : {"table", "tasklist", "strikethrough", "autolink"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    // The marking done here is completed by applyCjkEmphasis() on the finished tree, so the two
    // calls belong together and the second must run before the reader.
    const QByteArray utf8 = markCjkEmphasis(extracted.toString()).toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, ChatMdNodeFree> document(cmark_parser_finish(parser.get()));
    if (!document)
        return {};
    applyCjkEmphasis(document.get());
    return ChatMdReader(formulas).readDocument(document.get());
}

} // namespace vexo
