#include "widgets/base/vexo_document_dialog.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

#include <QTextBrowser>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace vexo {

namespace {

// The gallery's demonstration document, kept in one place.
QString sampleTitle() { return QStringLiteral("示例协议"); }
QString sampleDocument()
{
    return QStringLiteral("## 标题\n\n这是通过 `showProtocolMarkdownDialog` 打开的顶层弹窗。\n");
}

constexpr int kBodyHeight = 320;

// A read-only Markdown view whose link taps go to the caller instead of being followed.
class MarkdownView : public QTextBrowser
{
public:
    MarkdownView(const QString &markdown, std::function<void(const QString &)> onLink, QWidget *parent)
        : QTextBrowser(parent)
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setFrameShape(QFrame::NoFrame);
        setViewportMargins(0, 0, 0, 0);
        document()->setDocumentMargin(0);
        setAccessibleName(sampleTitle());
        restyle();
        // Raw HTML in the document is not rendered.
        document()->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                          QTextDocument::MarkdownNoHTML));
        spaceBlocks();
        recolourLinks();
        connect(this, &QTextBrowser::anchorClicked, this, [onLink = std::move(onLink)](const QUrl &url) {
            if (onLink)
                onLink(url.toString());
        });
        VexoThemeScope::follow(this, [this] { restyle(); });
    }

private:
    void restyle()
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
        recolourLinks();
    }

    // The importer bakes the application's stock link blue into each link, which is unreadable on
    // dark canvases: links take the theme's accent instead.
    void recolourLinks()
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
                QTextCharFormat format;
                format.setForeground(accent);
                cursor.mergeCharFormat(format);
            }
        }
    }

    // Imported blocks carry no spacing, so headings sat on the paragraph above them.
    void spaceBlocks()
    {
        const double gap = vexoSpace(this).inlineTight();
        QTextCursor cursor(document());
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            const bool heading = format.headingLevel() > 0;
            if (heading && block != document()->begin())
                format.setTopMargin(gap * 3);
            const bool listContinues = block.textList() && block.next().textList() == block.textList();
            format.setBottomMargin(listContinues ? gap / 2 : gap * 1.5);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
    }
};

} // namespace

bool handleProtocolMarkdownLinkTap(const ExternalUrlLauncher &launcher, const std::optional<QString> &target,
                                   const VexoProtocolLinkResolver &resolve)
{
    const QString resolved = resolve ? resolve(target) : target.value_or(QString());
    // The shared rule: only http and https leave the app from a document.
    return openExternalUrl(launcher, resolved, ExternalUrlKind::Web);
}

VexoDialogRoute *showProtocolMarkdownDialog(QWidget *context, VexoProtocolMarkdownDialogOptions options,
                                            std::function<void()> onClosed)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto *route = new VexoDialogRoute(window, true, [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed)
            onClosed();
    }); // owned by window
    const auto closeRoute = route->closer();
    const ExternalUrlLauncher launcher = options.launcher ? options.launcher : desktopUrlLauncher();
    const VexoProtocolLinkResolver resolve = options.resolveLink;
    const QString markdown = options.markdown.isEmpty() ? sampleDocument() : options.markdown;
    auto *view = new MarkdownView(markdown, [launcher, resolve](const QString &href) {
        runGuarded("[VexoDocumentDialog]", "link", [&] { handleProtocolMarkdownLinkTap(launcher, href, resolve); });
    }, route); // reparented into the panel
    view->setFixedHeight(kBodyHeight);

    VexoDesktopDialogPanel::Options panel;
    panel.title = sampleTitle();
    panel.body = view;
    panel.primaryAction = VexoDesktopDialogAction{windowTexts(context).commonConfirm(), closeRoute, VexoButtonVariant::primary};
    panel.onClose = closeRoute;
    panel.width = VexoDesktopDialogWidth::standard;
    route->setPanel(new VexoDesktopDialogPanel(std::move(panel), route)); // owned by route
    return route;
}

} // namespace vexo
