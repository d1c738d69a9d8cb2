/*
 * Shows imported Markdown as a rich text document styled from theme tokens. The constructor styles
 * the empty document, imports the text, then walks its blocks and fragments to set spacing and
 * link colours, which live in the document itself. On a theme change only the restyling runs
 * again, and it ends by recolouring the links.
 */
#include "widgets/base/vexo_markdown_view.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace vexo {

VexoMarkdownView::VexoMarkdownView(const QString &markdown, std::function<void(const QString &)> onLink, QWidget *parent)
    : QTextBrowser(parent)
{
    // With this off the browser does not navigate on a click but still emits anchorClicked, which
    // the connection below hands to the caller.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    restyle();
    // Raw HTML in the document is not rendered.
    document()->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                      QTextDocument::MarkdownNoHTML));
    spaceBlocks();
    // The pass made inside restyle() ran before the import and found no links, so the imported
    // ones are coloured here.
    recolourLinks();
    // Filling the document left the caret at its end, where the view would open scrolled to.
    moveCursor(QTextCursor::Start);
    connect(this, &QTextBrowser::anchorClicked, this, [onLink = std::move(onLink)](const QUrl &url) {
        if (onLink)
            onLink(url.toString());
    });
    VexoThemeScope::follow(this, [this] { restyle(); });
}

// Runs once at construction and again on each theme change. The sizes and colours are read afresh
// from the window's theme each time, with 16 px and weight 400 standing in when the body style
// leaves them unset.
void VexoMarkdownView::restyle()
{
    const VexoColors &c = vexo(this);
    const VexoTextStyle body = vexoType(this).bodyLarge();
    // Paragraphs in the large body role; the stock text-field padding does not apply here.
    setStyleSheet(QStringLiteral("QTextBrowser { padding: 0px; border: none; background: transparent; "
                                 "color: %1; font-size: %2px; font-weight: %3; }")
                      .arg(c.textPrimary.toQColor().name(QColor::HexArgb))
                      .arg(rounded(body.fontSize.value_or(16)))
                      .arg(body.fontWeight.value_or(400)));
    document()->setDefaultFont(body.toFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Link, c.actionAccent.toQColor());
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    // The palette does not reach links that already carry their own foreground colour, so those
    // are rewritten in the document.
    recolourLinks();
}

void VexoMarkdownView::recolourLinks()
{
    const QColor accent = vexo(this).actionAccent.toQColor();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor())
                continue;
            QTextCursor cursor(document());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // Only the foreground is set in this format, so merging it keeps the fragment's
            // anchor, weight and other properties.
            QTextCharFormat format;
            format.setForeground(accent);
            cursor.mergeCharFormat(format);
        }
    }
}

void VexoMarkdownView::spaceBlocks()
{
    const double gap = vexoSpace(this).inlineTight();
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const bool heading = format.headingLevel() > 0;
        // A heading that opens the document gets no top margin, so the text starts flush with the
        // view's top.
        if (heading && block != document()->begin())
            format.setTopMargin(gap * 3);
        // Items followed by another item of the same list stay close together; the last item gets
        // the full paragraph gap. With a gap of 4, inner items get 2 below, other blocks 6, and a
        // later heading 12 above.
        const bool listContinues = block.textList() && block.next().textList() == block.textList();
        format.setBottomMargin(listContinues ? gap / 2 : gap * 1.5);
        cursor.setPosition(block.position());
        // setBlockFormat replaces the whole format, which is why the block's own format was copied
        // and altered: heading level and the like survive.
        cursor.setBlockFormat(format);
    }
}

} // namespace vexo
