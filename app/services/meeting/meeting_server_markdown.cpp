/*
 * Turns server Markdown into HTML with cmark-gfm, either as one string or as a list of top-level
 * blocks. Both entry points go through parseServerMarkdown, which marks CJK emphasis, parses with
 * the table, strikethrough, autolink and task list extensions, and then removes pictures and
 * unwanted link targets from the tree before anything is rendered. For blocks, long lists are cut
 * in the tree and long tables in their rendered HTML. Source lines are taken from the marked text,
 * because the parser's line numbers refer to that text.
 */
#include "services/meeting/meeting_server_markdown.h"
#include "services/meeting/meeting_server_markdown_blocks.h"

#include "common/markdown_cjk_emphasis.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QList>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace vexo {

namespace {

struct MarkdownParserFree
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct MarkdownNodeFree
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

// A target without a scheme, such as "docs/a.md", is refused too, as is a null or empty one.
// Lowercasing lets "HTTPS" pass.
bool isAllowedLinkTarget(const char *url)
{
    const QString scheme = QUrl(QString::fromUtf8(url ? url : "")).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// Pictures are replaced by their children (the alternative text); links to other schemes lose their target.
void defuse(cmark_node *document)
{
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document), &cmark_iter_free);
    // Pictures are only collected during the walk and taken out afterwards, since removing nodes
    // under a running iterator would invalidate it.
    QList<cmark_node *> images;
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        // Container nodes are reported on entering and on leaving; handling only the first keeps a
        // picture from being listed twice.
        if (event != CMARK_EVENT_ENTER)
            continue;
        if (cmark_node_get_type(node) == CMARK_NODE_IMAGE)
            images.append(node);
        else if (cmark_node_get_type(node) == CMARK_NODE_LINK && !isAllowedLinkTarget(cmark_node_get_url(node)))
            cmark_node_set_url(node, "");
    }
    iter.reset();
    for (cmark_node *image : images) {
        // Inserting a child before the picture also detaches it from the picture, so the loop ends
        // and the children keep their order. A picture nested in the alternative text moves out
        // alive and gets its own turn later.
        while (cmark_node *child = cmark_node_first_child(image))
            cmark_node_insert_before(image, child);
        // Frees the picture at the end of the pass. Its children have left it by then, so they are
        // not freed with it.
        std::unique_ptr<cmark_node, MarkdownNodeFree> gone(image);
        cmark_node_unlink(image);
    }
}

// The parser is kept beside the document because rendering needs its list of attached extensions.
// Members are destroyed in reverse order, so the document goes before the parser.
struct ParsedMarkdown
{
    std::unique_ptr<cmark_parser, MarkdownParserFree> parser;
    std::unique_ptr<cmark_node, MarkdownNodeFree> document;
    QString source; // what was parsed, with CJK emphasis marked
};

ParsedMarkdown parseServerMarkdown(const QString &markdown, int options)
{
    // Has to run before the lookups below, which find an extension by name only once it is
    // registered.
    cmark_gfm_core_extensions_ensure_registered();
    ParsedMarkdown parsed;
    parsed.parser.reset(cmark_parser_new(options));
    for (const char *name : { "table", "strikethrough", "autolink", "tasklist" }) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parsed.parser.get(), extension);
    }
    parsed.source = markCjkEmphasis(markdown);
    const QByteArray utf8 = parsed.source.toUtf8();
    cmark_parser_feed(parsed.parser.get(), utf8.constData(), size_t(utf8.size()));
    parsed.document.reset(cmark_parser_finish(parsed.parser.get()));
    if (parsed.document) {
        applyCjkEmphasis(parsed.document.get());
        defuse(parsed.document.get());
    }
    return parsed;
}

QString renderedHtml(cmark_node *node, int options, cmark_parser *parser)
{
    char *html = cmark_render_html(node, options, cmark_parser_get_syntax_extensions(parser));
    const QString out = QString::fromUtf8(html);
    // cmark hands over a malloc'ed buffer, so it is released with free and not delete.
    std::free(html);
    return out;
}

bool isServerTable(cmark_node *node)
{
    // Tables come from an extension whose node type is assigned at run time, so the type's name is
    // compared instead of a built-in constant.
    const char *type = cmark_node_get_type_string(node);
    return type && std::string_view(type) == "table";
}

// A list of more items than a piece holds, as lists of a piece's items each (numbering carried on);
// nothing for a shorter list. The list's items move into the pieces.
template <class SourceOf>
QList<MeetingServerMarkdownBlock> serverListPieces(cmark_node *list, int options, cmark_parser *parser, const SourceOf &sourceOf)
{
    // Gathered up front because moving an item into a piece changes its next sibling.
    QList<cmark_node *> items;
    for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item))
        items.append(item);
    if (items.size() <= kMeetingServerMarkdownPieceSize)
        return {};
    QList<MeetingServerMarkdownBlock> pieces;
    const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    // With pieces of 40, a list of 95 items gives items 0 to 39, 40 to 79 and 80 to 94. If it is
    // ordered and starts at 3, the pieces start at 3, 43 and 83.
    for (qsizetype first = 0; first < items.size(); first += kMeetingServerMarkdownPieceSize) {
        const qsizetype end = std::min<qsizetype>(items.size(), first + kMeetingServerMarkdownPieceSize);
        // Each piece is a temporary list that owns its moved items; once its HTML is rendered,
        // both are freed at the end of the pass.
        std::unique_ptr<cmark_node, MarkdownNodeFree> piece(cmark_node_new(CMARK_NODE_LIST));
        cmark_node_set_list_type(piece.get(), cmark_node_get_list_type(list));
        cmark_node_set_list_delim(piece.get(), cmark_node_get_list_delim(list));
        cmark_node_set_list_tight(piece.get(), cmark_node_get_list_tight(list));
        if (ordered)
            cmark_node_set_list_start(piece.get(), cmark_node_get_list_start(list) + int(first));
        MeetingServerMarkdownBlock block;
        block.source = sourceOf(items[first], items[end - 1]);
        for (qsizetype i = first; i < end; ++i) {
            cmark_node_unlink(items[i]);
            cmark_node_append_child(piece.get(), items[i]);
        }
        block.html = renderedHtml(piece.get(), options, parser);
        block.continues = first > 0;
        pieces.append(std::move(block));
    }
    return pieces;
}

// How wide each column of a pipe table's source reads, as shares of the whole.
QList<double> serverColumnShares(const QString &source)
{
    QList<double> widths;
    for (const QString &line : source.split(QLatin1Char('\n'))) {
        QString row = line.trimmed();
        if (row.startsWith(QLatin1Char('|')))
            row.remove(0, 1);
        if (row.endsWith(QLatin1Char('|')))
            row.chop(1);
        const QStringList cells = row.split(QLatin1Char('|'));
        // A column is as wide as its widest cell, held between 3 and 40 characters. If two columns
        // end at 10 and 30, their shares are 0.25 and 0.75. The lower bound also keeps the total
        // above zero.
        for (qsizetype i = 0; i < cells.size(); ++i) {
            // A long cell wraps: past 40 characters it asks for no more room.
            const double width = std::clamp(double(cells[i].trimmed().size()), 3.0, 40.0);
            if (i >= widths.size())
                widths.append(width);
            else
                widths[i] = std::max(widths[i], width);
        }
    }
    double total = 0;
    for (const double width : widths)
        total += width;
    for (double &width : widths)
        width /= total;
    return widths;
}

// A table of more body rows than a piece holds, as tables of a piece's rows each (the header row
// only on the first); nothing for a shorter table. Cut in its HTML, whose rows cannot hold a tag of
// their own: raw HTML never passes through.
QList<MeetingServerMarkdownBlock> serverTablePieces(const MeetingServerMarkdownBlock &table)
{
    static const QString bodyOpen = QStringLiteral("<tbody>\n");
    static const QString bodyClose = QStringLiteral("</tbody>");
    const qsizetype body = table.html.indexOf(bodyOpen);
    const qsizetype bodyEnd = table.html.lastIndexOf(bodyClose);
    if (body < 0 || bodyEnd < body)
        return {};
    QList<qsizetype> rowStarts;
    for (qsizetype at = table.html.indexOf(QStringLiteral("<tr"), body); at >= 0 && at < bodyEnd;
         at = table.html.indexOf(QStringLiteral("<tr"), at + 3))
        rowStarts.append(at);
    if (rowStarts.size() <= kMeetingServerMarkdownTablePieceRows)
        return {};
    // The end of the body serves as a sentinel start, so the last piece can be cut with
    // rowStarts[end] like the others.
    rowStarts.append(bodyEnd);
    const QString head = table.html.left(body + bodyOpen.size());
    const QString tail = table.html.mid(bodyEnd);
    const QStringList lines = table.source.split(QLatin1Char('\n'));
    // Measured over the whole table, so that all pieces get the same columns although each holds
    // different rows.
    const QList<double> shares = serverColumnShares(table.source);
    QList<MeetingServerMarkdownBlock> pieces;
    const qsizetype rows = rowStarts.size() - 1;
    for (qsizetype first = 0; first < rows; first += kMeetingServerMarkdownTablePieceRows) {
        const qsizetype end = std::min<qsizetype>(rows, first + kMeetingServerMarkdownTablePieceRows);
        MeetingServerMarkdownBlock block;
        block.html = (first == 0 ? head : QStringLiteral("<table>\n") + bodyOpen)
            + table.html.mid(rowStarts[first], rowStarts[end] - rowStarts[first]) + tail;
        // The source's header and delimiter lines go with the first piece.
        const qsizetype from = first == 0 ? 0 : first + 2;
        block.source = lines.mid(from, end + 2 - from).join(QLatin1Char('\n'));
        block.continues = first > 0;
        block.columnShares = shares;
        pieces.append(std::move(block));
    }
    return pieces;
}

} // namespace

QList<MeetingServerMarkdownBlock> meetingServerMarkdownBlocks(const QString &markdown)
{
    const int options = CMARK_OPT_DEFAULT;
    const ParsedMarkdown parsed = parseServerMarkdown(markdown, options);
    QList<MeetingServerMarkdownBlock> blocks;
    if (!parsed.document)
        return blocks;
    const QStringList lines = parsed.source.split(QLatin1Char('\n'));
    const auto sourceOf = [&lines](cmark_node *from, cmark_node *to) {
        const int first = std::max(cmark_node_get_start_line(from), 1) - 1;
        const int last = std::min<int>(std::max(cmark_node_get_end_line(to), first + 1), int(lines.size()));
        return lines.mid(first, last - first).join(QLatin1Char('\n'));
    };
    for (cmark_node *node = cmark_node_first_child(parsed.document.get()); node; node = cmark_node_next(node)) {
        if (cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK)
            continue; // raw HTML never passes through, so it takes no room either
        if (cmark_node_get_type(node) == CMARK_NODE_LIST) {
            // Items are moved only when the list is really cut, so an empty answer leaves the list
            // whole for the rendering below. A cut list stays in the document as an empty node,
            // which keeps the loop's next step valid.
            QList<MeetingServerMarkdownBlock> pieces = serverListPieces(node, options, parsed.parser.get(), sourceOf);
            if (!pieces.isEmpty()) {
                blocks.append(std::move(pieces));
                continue;
            }
        }
        MeetingServerMarkdownBlock block;
        block.html = renderedHtml(node, options, parsed.parser.get());
        block.source = sourceOf(node, node);
        if (isServerTable(node)) {
            QList<MeetingServerMarkdownBlock> pieces = serverTablePieces(block);
            if (!pieces.isEmpty()) {
                blocks.append(std::move(pieces));
                continue;
            }
        }
        blocks.append(std::move(block));
    }
    return blocks;
}

QString meetingServerMarkdownHtml(const QString &markdown, bool hardBreaks)
{
    // No CMARK_OPT_UNSAFE: raw HTML blocks and inline tags are omitted, dangerous link schemes dropped.
    const int options = CMARK_OPT_DEFAULT | (hardBreaks ? CMARK_OPT_HARDBREAKS : 0);
    const ParsedMarkdown parsed = parseServerMarkdown(markdown, options);
    return parsed.document ? renderedHtml(parsed.document.get(), options, parsed.parser.get()) : QString();
}

} // namespace vexo
