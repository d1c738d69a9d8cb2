#include "services/meeting/meeting_server_markdown.h"

#include "common/markdown_cjk_emphasis.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QList>
#include <QUrl>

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

} // namespace

QString meetingServerMarkdownHtml(const QString &markdown, bool hardBreaks)
{
    cmark_gfm_core_extensions_ensure_registered();
    // No CMARK_OPT_UNSAFE: raw HTML blocks and inline tags are omitted, dangerous link schemes dropped.
    const int options = CMARK_OPT_DEFAULT | (hardBreaks ? CMARK_OPT_HARDBREAKS : 0);
    std::unique_ptr<cmark_parser, MarkdownParserFree> parser(cmark_parser_new(options));
    for (const char *name : { "table", "strikethrough", "autolink", "tasklist" }) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    const QByteArray utf8 = markCjkEmphasis(markdown).toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, MarkdownNodeFree> document(cmark_parser_finish(parser.get()));
    if (!document)
        return QString();
    applyCjkEmphasis(document.get());
    defuse(document.get());
    char *html = cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    const QString out = QString::fromUtf8(html);
    std::free(html);
    return out;
}

} // namespace vexo
