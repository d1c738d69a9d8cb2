/*
 * Shows a Markdown document in a modal dialog and passes its tapped links to a launcher. The route
 * is built first, because the view, the panel and the close callback all need it; the view then
 * becomes the panel's body and the panel goes into the route. A tapped link runs through the
 * optional resolver before the web-only check.
 */
#include "widgets/base/vexo_document_dialog.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_markdown_view.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

namespace vexo {

namespace {

// The gallery's demonstration document, kept in one place.
QString sampleTitle() { return QStringLiteral("示例协议"); }
QString sampleDocument()
{
    return QStringLiteral("## 标题\n\n这是通过 `showProtocolMarkdownDialog` 打开的顶层弹窗。\n");
}

constexpr int kBodyHeight = 320;

} // namespace

bool handleProtocolMarkdownLinkTap(const ExternalUrlLauncher &launcher, const std::optional<QString> &target,
                                   const VexoProtocolLinkResolver &resolve)
{
    // Without a resolver a missing target becomes an empty string; a resolver receives the nullopt
    // itself and has to handle it.
    const QString resolved = resolve ? resolve(target) : target.value_or(QString());
    // The shared rule: only http and https leave the app from a document.
    return openExternalUrl(launcher, resolved, ExternalUrlKind::Web);
}

VexoDialogRoute *showProtocolMarkdownDialog(QWidget *context, VexoProtocolMarkdownDialogOptions options,
                                            std::function<void()> onClosed)
{
    // With a null context no dialog is built, and onClosed is dropped without being called.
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
    // The launcher and resolver are captured by value, because links are tapped after this
    // function has returned and its locals are gone.
    auto *view = new VexoMarkdownView(markdown, [launcher, resolve](const QString &href) {
        runGuarded("[VexoDocumentDialog]", "link", [&] { handleProtocolMarkdownLinkTap(launcher, href, resolve); });
    }, route); // reparented into the panel
    view->setAccessibleName(sampleTitle());
    // Keeps the body the same height however long the document is.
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
