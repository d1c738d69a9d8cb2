/*
 * Parses Markdown with cmark-gfm and turns the syntax tree into blocks that know the line they
 * start on. BlockReader walks the blocks, giving each item of a top-level list a block of its own
 * and moving tables found in items to the top level, while a fresh InlineReader gathers the
 * formatted text of each paragraph, heading or cell. What the node model has no place for is kept
 * as raw Markdown instead of being dropped. Lines are counted from zero in the text passed in, so
 * the caller can trace a block to its source.
 */
#include "services/minutes/minutes_markdown_reader.h"

#include "common/markdown_cjk_emphasis.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

namespace {

// Must match the string the import writes in place of break tags in table rows.
const QLatin1String cellBreakPlaceholder("{{vexo-br}}");

const QRegularExpression &breakTag()
{
    static const QRegularExpression re(QStringLiteral("^<br\\s*/?>$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

// Nodes are compared by type name because the types of extension nodes, such as tables and
// strikethrough, get their numbers only when the extensions are registered.
QLatin1StringView typeOf(cmark_node *node)
{
    return QLatin1StringView(cmark_node_get_type_string(node));
}

QString literalOf(cmark_node *node)
{
    // The library returns null for a node type that has no literal; callers get an empty string
    // instead.
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

QString urlOf(cmark_node *node)
{
    const char *url = cmark_node_get_url(node);
    return url ? QString::fromUtf8(url) : QString();
}

QString titleOf(cmark_node *node)
{
    const char *title = cmark_node_get_title(node);
    return title ? QString::fromUtf8(title) : QString();
}

// The node as Markdown, the way the library writes it.
QString markdownOf(cmark_node *node)
{
    // Width 0 turns line wrapping off, so no line breaks are added to the text. The caller owns
    // the returned buffer, which comes from the C allocator and so needs free, not delete.
    char *rendered = cmark_render_commonmark(node, CMARK_OPT_DEFAULT, 0);
    QString out = QString::fromUtf8(rendered);
    std::free(rendered);
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// Searches at every depth, so a table in a list inside a quote is found too.
bool holdsTable(cmark_node *container)
{
    for (cmark_node *child = cmark_node_first_child(container); child; child = cmark_node_next(child)) {
        if (typeOf(child) == QLatin1String("table") || holdsTable(child))
            return true;
    }
    return false;
}

// Serves one container only: text and open tags pile up in the members and are never cleared. A
// new instance for each block also keeps an unclosed "<u>" from running on into the next one.
class InlineReader
{
public:
    explicit InlineReader(bool inCell)
        : m_inCell(inCell)
    {
    }

    MinutesText read(cmark_node *container)
    {
        readChildren(container);
        if (!m_inCell)
            return m_text;
        MinutesText restored;
        // Placeholders are replaced once all runs are gathered, so those in code and raw runs are
        // caught as well.
        for (MinutesTextRun run : m_text.runs()) {
            run.text.replace(cellBreakPlaceholder, QStringLiteral("\n"));
            restored.append(run);
        }
        return restored;
    }

private:
    void readChildren(cmark_node *container)
    {
        for (cmark_node *child = cmark_node_first_child(container); child; child = cmark_node_next(child))
            readNode(child);
    }

    // Kept as written: no other format joins it, so it is written back alone.
    void addRaw(const QString &markdown)
    {
        m_text.append(MinutesTextRun { markdown, MinutesTextFormat::raw, QString() });
    }

    void add(const QString &text, MinutesTextFormats extra = {})
    {
        MinutesTextFormats formats = m_formats | extra;
        // Formats opened by HTML tags are kept apart from m_formats because a tag is a sibling of
        // the text it covers, not its parent, so the tree walk cannot end them.
        for (const auto &[format, depth] : m_tagDepth) {
            if (depth > 0)
                formats |= format;
        }
        m_text.append(MinutesTextRun { text, formats, m_href });
    }

    void withFormat(cmark_node *node, MinutesTextFormat format)
    {
        // Going back to the saved set, and not just clearing the flag, keeps a format that an
        // outer node had already set.
        const MinutesTextFormats saved = m_formats;
        m_formats |= format;
        readChildren(node);
        m_formats = saved;
    }

    void readNode(cmark_node *node)
    {
        const QLatin1StringView type = typeOf(node);
        if (type == QLatin1String("text")) {
            add(literalOf(node));
        } else if (type == QLatin1String("softbreak") || (m_inCell && type == QLatin1String("linebreak"))) {
            add(QStringLiteral("\n"));
        } else if (type == QLatin1String("linebreak")) {
            // A break alone on its line is how an empty line of the text is written; one after
            // text is the server's hard break, kept as two blanks before the line end.
            cmark_node *before = cmark_node_previous(node);
            const bool alone = !before || typeOf(before) == QLatin1String("softbreak") || typeOf(before) == QLatin1String("linebreak");
            if (alone)
                add(QStringLiteral("\n"));
            else
                addRaw(QStringLiteral("  \n"));
        } else if (cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_REFERENCE) {
            addRaw(QStringLiteral("[^") + literalOf(node) + QLatin1Char(']'));
        } else if (type == QLatin1String("image") || (type == QLatin1String("link") && !titleOf(node).isEmpty())) {
            addRaw(markdownOf(node));
        } else if (type == QLatin1String("code")) {
            add(literalOf(node), MinutesTextFormat::code);
        } else if (type == QLatin1String("emph")) {
            withFormat(node, MinutesTextFormat::italic);
        } else if (type == QLatin1String("strong")) {
            withFormat(node, MinutesTextFormat::bold);
        } else if (type == QLatin1String("strikethrough")) {
            withFormat(node, MinutesTextFormat::strikethrough);
        } else if (type == QLatin1String("link")) {
            // The address applies to every run read below this node, whatever its format, and the
            // earlier one returns afterwards.
            const QString saved = m_href;
            m_href = urlOf(node);
            readChildren(node);
            m_href = saved;
        } else if (type == QLatin1String("html_inline")) {
            readHtml(literalOf(node));
        } else {
            // An unknown node gives up its own markup, but the text inside it is still read.
            readChildren(node);
        }
    }

    // The inline tags that carry a format: "<u>", and those the writer uses where Markdown
    // delimiters would not hold.
    static std::optional<MinutesTextFormat> formatOfTag(QStringView name)
    {
        if (name == QLatin1String("u"))
            return MinutesTextFormat::underline;
        if (name == QLatin1String("strong"))
            return MinutesTextFormat::bold;
        if (name == QLatin1String("em"))
            return MinutesTextFormat::italic;
        if (name == QLatin1String("del"))
            return MinutesTextFormat::strikethrough;
        return std::nullopt;
    }

    void readHtml(const QString &html)
    {
        const QString tag = html.trimmed().toLower();
        const bool closing = tag.startsWith(QLatin1String("</"));
        // For "<u>" this takes 1 character from position 1, for "</u>" 1 character from position
        // 2; both give "u". A tag with attributes keeps them in the name, matches no format and
        // ends up as raw text.
        const QStringView name = tag.size() > 2 && tag.endsWith(QLatin1Char('>'))
            ? QStringView(tag).mid(closing ? 2 : 1, tag.size() - (closing ? 3 : 2))
            : QStringView();
        if (const std::optional<MinutesTextFormat> format = formatOfTag(name)) {
            auto it = std::find_if(m_tagDepth.begin(), m_tagDepth.end(), [&](const auto &entry) { return entry.first == *format; });
            if (it == m_tagDepth.end())
                it = m_tagDepth.insert(m_tagDepth.end(), { *format, 0 });
            // Counting the depth lets "<u><u>a</u>b</u>" keep "b" underlined. A closing tag
            // without an opening one stays at zero, so it cannot cancel a later tag.
            it->second = closing ? std::max(0, it->second - 1) : it->second + 1;
        } else if (m_inCell && breakTag().match(tag).hasMatch()) {
            add(QStringLiteral("\n"));
        } else {
            addRaw(html);
        }
    }

    bool m_inCell;
    MinutesText m_text;
    MinutesTextFormats m_formats;
    QString m_href;
    // How deep each format tag is open.
    std::vector<std::pair<MinutesTextFormat, int>> m_tagDepth;
};

class BlockReader
{
public:
    std::vector<MinutesReadBlock> readDocument(cmark_node *document)
    {
        std::vector<MinutesReadBlock> out;
        // Emptying the list right after each block puts a lifted table behind the item it came
        // from and ahead of the next one.
        const auto takeLifted = [&] {
            for (MinutesReadBlock &table : m_lifted)
                out.push_back(std::move(table));
            m_lifted.clear();
        };
        for (cmark_node *child = cmark_node_first_child(document); child; child = cmark_node_next(child)) {
            if (typeOf(child) == QLatin1String("list")) {
                // Each item is a block of its own, starting on its own line, followed by the tables
                // it held.
                ListNumbering numbering(child);
                for (cmark_node *item = cmark_node_first_child(child); item; item = cmark_node_next(item)) {
                    // The library counts lines from 1, the caller from 0. No end line is set, as
                    // only raw blocks need one and an item is never raw.
                    out.push_back(MinutesReadBlock { readItem(item, numbering), cmark_node_get_start_line(item) - 1 });
                    takeLifted();
                }
                continue;
            }
            // Footnote definitions come back from their source lines: the library moves them to
            // the end and drops those nothing refers to.
            if (cmark_node_get_type(child) == CMARK_NODE_FOOTNOTE_DEFINITION)
                continue;
            std::vector<MinutesNode> nodes;
            readBlock(child, nodes);
            for (MinutesNode &node : nodes)
                out.push_back(MinutesReadBlock { std::move(node), cmark_node_get_start_line(child) - 1,
                    cmark_node_get_end_line(child) - 1 });
            takeLifted();
        }
        return out;
    }

private:
    // Reads the children of a list item or quote: the first paragraph gives the text, the rest
    // become child blocks; tables leave for the top level.
    void readContainer(cmark_node *container, MinutesNode &target)
    {
        cmark_node *child = cmark_node_first_child(container);
        // An item that starts with something else, such as a code block, keeps an empty text and
        // gets that block as its first child.
        if (child && typeOf(child) == QLatin1String("paragraph")) {
            target.text = InlineReader(false).read(child);
            child = cmark_node_next(child);
        }
        for (; child; child = cmark_node_next(child)) {
            if (typeOf(child) == QLatin1String("table")) {
                // The table keeps its own start line, by which the import finds its header hint
                // even though the table has left its item.
                m_lifted.push_back(MinutesReadBlock { readTable(child), cmark_node_get_start_line(child) - 1 });
                continue;
            }
            readBlock(child, target.children);
        }
    }

    // Markdown takes only the first number of a list, so items written "3." and "3." are numbered
    // 3 and 4.
    struct ListNumbering
    {
        explicit ListNumbering(cmark_node *list)
            : ordered(cmark_node_get_list_type(list) == CMARK_ORDERED_LIST)
            , next(cmark_node_get_list_start(list))
        {
        }
        bool ordered;
        int next;
    };

    MinutesNode readItem(cmark_node *item, ListNumbering &numbering)
    {
        MinutesNode node;
        if (typeOf(item) == QLatin1String("tasklist")) {
            node = MinutesNode::make(minutes_node::todoList,
                { { minutes_attr::checked, cmark_gfm_extensions_get_tasklist_item_checked(item) } });
        } else if (numbering.ordered) {
            node = MinutesNode::make(minutes_node::numberedList, { { minutes_attr::number, numbering.next } });
        } else {
            node = MinutesNode::make(minutes_node::bulletedList);
        }
        // Counts task items too, so a numbered item after one keeps its place in the sequence.
        ++numbering.next;
        readContainer(item, node);
        return node;
    }

    void readList(cmark_node *list, std::vector<MinutesNode> &out)
    {
        ListNumbering numbering(list);
        for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item))
            out.push_back(readItem(item, numbering));
    }

    static MinutesNode readTable(cmark_node *table)
    {
        MinutesNode node = MinutesNode::make(minutes_node::table);
        const int columns = cmark_gfm_extensions_get_table_columns(table);
        int row = 0;
        for (cmark_node *r = cmark_node_first_child(table); r; r = cmark_node_next(r), ++row) {
            int column = 0;
            // Cells beyond the column count of the table are left out, so every colPosition stays
            // below colsLen.
            for (cmark_node *c = cmark_node_first_child(r); c && column < columns; c = cmark_node_next(c), ++column) {
                MinutesNode cell = MinutesNode::make(minutes_node::tableCell,
                    { { minutes_attr::rowPosition, row }, { minutes_attr::colPosition, column } });
                cell.children.push_back(MinutesNode::make(minutes_node::paragraph, {}, InlineReader(true).read(c)));
                node.children.push_back(std::move(cell));
            }
        }
        // After the loop this is the number of rows with the header included. The separator row is
        // not a node in the tree and is not counted.
        node.attributes.insert(minutes_attr::rowsLen, row);
        node.attributes.insert(minutes_attr::colsLen, columns);
        return node;
    }

    void readBlock(cmark_node *block, std::vector<MinutesNode> &out)
    {
        const QLatin1StringView type = typeOf(block);
        if (type == QLatin1String("paragraph")) {
            cmark_node *only = cmark_node_first_child(block);
            // Only an image that stands alone, without title or alternative text, becomes an image
            // block, since the node stores just the address. "![x](a.png)" stays a paragraph with
            // a raw run, so its "x" is not lost.
            if (only && !cmark_node_next(only) && typeOf(only) == QLatin1String("image") && titleOf(only).isEmpty()
                && !cmark_node_first_child(only)) {
                out.push_back(MinutesNode::make(minutes_node::image, { { minutes_attr::url, urlOf(only) } }));
                return;
            }
            out.push_back(MinutesNode::make(minutes_node::paragraph, {}, InlineReader(false).read(block)));
        } else if (type == QLatin1String("heading")) {
            out.push_back(MinutesNode::make(minutes_node::heading,
                { { minutes_attr::level, cmark_node_get_heading_level(block) } }, InlineReader(false).read(block)));
        } else if (type == QLatin1String("list")) {
            readList(block, out);
        } else if (type == QLatin1String("code_block") || type == QLatin1String("html_block")
            || (type == QLatin1String("block_quote") && holdsTable(block))) {
            out.push_back(rawBlock(block));
        } else if (type == QLatin1String("block_quote")) {
            MinutesNode quote = MinutesNode::make(minutes_node::quote);
            readContainer(block, quote);
            out.push_back(std::move(quote));
        } else if (type == QLatin1String("thematic_break")) {
            out.push_back(MinutesNode::make(minutes_node::divider));
        } else if (type == QLatin1String("table")) {
            out.push_back(readTable(block));
        }
    }

    // The source lines of a top-level one replace its text on import.
    static MinutesNode rawBlock(cmark_node *block)
    {
        return MinutesNode::make(minutes_node::raw, {}, MinutesText(markdownOf(block)));
    }

    // Tables met inside list items at any depth, waiting for readDocument to place them.
    std::vector<MinutesReadBlock> m_lifted;
};

} // namespace

std::vector<MinutesReadBlock> readMinutesMarkdown(const QString &markdown)
{
    // Has to come before the lookups below, which find an extension only once it is registered.
    // One that is not found is skipped, and its syntax then reads as plain text.
    cmark_gfm_core_extensions_ensure_registered();
    // Footnotes on, so that references to them stay references.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES));
    for (const char *name : { "table", "tasklist", "strikethrough", "autolink" }) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    // Block lines are counted in the text fed to the parser, so this step must keep the number of
    // lines or the caller's hints and raw sources would shift.
    const QByteArray utf8 = markCjkEmphasis(markdown).toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return {};
    // Works on the finished tree and belongs to the marking step above, so it has to run before
    // the blocks are read. The blocks hold their own copies of the text, and the tree can be freed
    // on return.
    applyCjkEmphasis(document.get());
    return BlockReader().readDocument(document.get());
}

} // namespace vexo
