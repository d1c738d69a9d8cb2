/*
 * Shows a confirmation worded in the window's language and reduces its outcome to one bool for
 * done: true only when the user confirmed and openSettings returned true. Cancelling, an empty or
 * failing openSettings, and a dialog that was not created all give false.
 */
#include "widgets/business/camera_permission_dialog.h"

#include "generated/l10n.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QPointer>

namespace vexo {

VexoDialogRoute *showCameraPermissionDialog(QWidget *context, std::function<QString(const S &)> purpose,
                                            std::function<bool()> openSettings,
                                            std::function<void(bool opened)> done)
{
    // The context may be destroyed while the dialog is open; the result callback then skips the
    // toast but still runs done.
    QPointer<QWidget> owner(context);
    VexoDialogRoute *route = showVexoConfirmationDialog(
        context,
        [purpose = std::move(purpose)](const S &s) {
            return VexoConfirmationTexts{s.cameraPermissionTitle(), s.cameraPermissionBody(purpose ? purpose(s) : QString()),
                                         s.cameraPermissionOpenSettings(), std::nullopt};
        },
        {},
        [owner, openSettings = std::move(openSettings), done](std::optional<bool> confirmed) {
            bool opened = false;
            if (confirmed.value_or(false)) {
                opened = openSettings && openSettings();
                if (!opened && owner)
                    showVexoToast(owner->window(), windowTexts(owner).settingsPermissionOpenSettingsMessage());
            }
            if (done)
                done(opened);
        });
    // done was copied into the callback above, not moved, so it can still be called here.
    if (route)
        route->setObjectName(QStringLiteral("cameraPermissionDialog"));
    else if (done)
        done(false);
    return route;
}

} // namespace vexo
