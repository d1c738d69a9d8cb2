/*
 * Fills a compact dialog route with the window's texts and returns it, with the close button and
 * the one action both wired to the route's own closer.
 */
#include "pages/settings/cancel_subscription_dialog.h"

#include "pages/settings/settings_account_rules.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

namespace vexo {

VexoDialogRoute *showCancelSubscriptionBeforeDeleteDialog(QWidget *context, const std::optional<QString> &channel)
{
    // Read once, so a language change while the dialog is up leaves its texts as they are.
    const S s = windowTexts(context);
    auto *route = new VexoDialogRoute(VexoOverlayRoot::of(context), true, {});
    route->setObjectName(QStringLiteral("settingsCancelSubscriptionDialog"));
    VexoDesktopDialogPanel::Options options;
    options.title = s.settingsSecurityCancelSubTitle();
    options.message = cancelSubscriptionBeforeDeleteMessage(s, channel);
    options.onClose = route->closer();
    options.compact = true;
    options.primaryAction = VexoDesktopDialogAction{s.settingsSecurityCancelSubConfirm(), route->closer()};
    route->setPanel(new VexoDesktopDialogPanel(options));
    return route;
}

} // namespace vexo
