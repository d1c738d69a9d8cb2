/*
 * Opens a dismissible update dialog whose button opens the download page. The route stays while
 * its panel is replaceable: a successful launch closes the route, and a failed one places a new
 * panel with an error text, from which the user can try again. onClosed travels with the route's
 * result callback, so it does not depend on which panel is showing.
 */
#include "widgets/business/optional_app_update_dialog.h"

#include "generated/l10n.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QPointer>

namespace vexo {

namespace {

void placePanel(VexoDialogRoute *route, const AppUpdateRelease &release, const ExternalUrlLauncher &launcher,
                bool openFailed)
{
    const S s = windowTexts(route);
    VexoDesktopDialogPanel::Options panel;
    // Each text falls back on its own: a release with a title but no description shows its title
    // above the default description.
    panel.title = release.title.value_or(s.appUpdateDefaultTitle());
    panel.message = release.description.value_or(s.appUpdateDefaultDescription());
    panel.onClose = route->closer();
    if (openFailed) {
        panel.body = new VexoText(s.appUpdateOpenFailed(), {VexoTextVariant::body, VexoTextTone::danger}); // panel takes it
        panel.body->setObjectName(QStringLiteral("vexoOptionalUpdateOpenFailed"));
    }
    QPointer<VexoDialogRoute> alive(route);
    // The handler holds release and launcher by value, because the references passed in can end
    // before the button is pressed.
    panel.primaryAction = VexoDesktopDialogAction{
        .label = s.appUpdateNow(),
        .onPressed =
            [alive, release, launcher] {
                if (!alive)
                    return;
                if (launcher && AppUpdateLauncher::open(launcher, release)) {
                    alive->close();
                    return;
                }
                // Built again on the next turn: this press runs inside the old panel's button.
                QMetaObject::invokeMethod(
                    alive, [alive, release, launcher] {
                        // The route may have closed or been destroyed between the press and this
                        // turn.
                        if (alive && !alive->isClosed())
                            placePanel(alive, release, launcher, true);
                    },
                    Qt::QueuedConnection);
            },
        .buttonKey = QStringLiteral("vexoOptionalUpdateNow")};
    // Taken before setPanel installs the new panel, while the route still gives the old one.
    QWidget *previous = route->content();
    auto *shown = new VexoDesktopDialogPanel(std::move(panel), route); // owned by the route
    shown->setObjectName(QStringLiteral("vexoOptionalUpdatePanel"));
    route->setPanel(shown);
    if (previous && previous != shown)
        previous->deleteLater();
}

} // namespace

VexoDialogRoute *showOptionalAppUpdateDialog(QWidget *context, const AppUpdateRelease &release,
                                             ExternalUrlLauncher launcher, std::function<void()> onClosed)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window) {
        // With no window to show in, onClosed still runs, before the null return, so a caller
        // waiting on it can continue.
        if (onClosed)
            onClosed();
        return nullptr;
    }
    auto *route = new VexoDialogRoute(window, true, [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed)
            onClosed();
    }); // owned by window
    placePanel(route, release, launcher, false);
    return route;
}

} // namespace vexo
