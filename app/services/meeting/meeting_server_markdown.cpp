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

bool isAllowedLinkTarget(const char *url)
{
    const QString scheme = QUrl(QString::fromUtf8(url ? url : "")).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// Pictures are replaced by their children (the alternative text); links to other schemes lose their target.
void defuse(cmark_node *document)
{
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document), &cmark_iter_free);
    QList<cmark_node *> images;
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        if (event != CMARK_EVENT_ENTER)
            continue;
        if (cmark_node_get_type(node) == CMARK_NODE_IMAGE)
            images.append(node);
        else if (cmark_node_get_type(node) == CMARK_NODE_LINK && !isAllowedLinkTarget(cmark_node_get_url(node)))
            cmark_node_set_url(node, "");
    }
    iter.reset();
    for (cmark_node *image : images) {
        while (cmark_node *child = cmark_node_first_child(image))
            cmark_node_insert_before(image, child);
        std::unique_ptr<cmark_node, MarkdownNodeFree> gone(image);
        cmark_node_unlink(image);
    }
}

struct ParsedMarkdown
{
    std::unique_ptr<cmark_parser, MarkdownParserFree> parser;
    std::unique_ptr<cmark_node, MarkdownNodeFree> document;
    QString source; // what was parsed, with CJK emphasis marked
};

ParsedMarkdown parseServerMarkdown(const QString &markdown, int options)
{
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
    std::free(html);
    return out;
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
    for (cmark_node *node = cmark_node_first_child(parsed.document.get()); node; node = cmark_node_next(node)) {
        if (cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK)
            continue; // raw HTML never passes through, so it takes no room either
        MeetingServerMarkdownBlock block;
        block.html = renderedHtml(node, options, parsed.parser.get());
        const int first = std::max(cmark_node_get_start_line(node), 1) - 1;
        const int last = std::min<int>(std::max(cmark_node_get_end_line(node), first + 1), int(lines.size()));
        block.source = lines.mid(first, last - first).join(QLatin1Char('\n'));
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
