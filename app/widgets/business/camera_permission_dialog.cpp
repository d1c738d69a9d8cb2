#include "widgets/business/camera_permission_dialog.h"

#include "generated/l10n.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QPointer>

namespace vexo {

VexoDialogRoute *showCameraPermissionDialog(QWidget *context, const QString &purpose, std::function<bool()> openSettings,
                                            std::function<void(bool opened)> done)
{
    const S s = windowTexts(context);
    QPointer<QWidget> owner(context);
    VexoDialogRoute *route = showVexoConfirmationDialog(
        context, s.cameraPermissionTitle(), s.cameraPermissionBody(purpose), s.cameraPermissionOpenSettings(), {},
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
    if (route)
        route->setObjectName(QStringLiteral("cameraPermissionDialog"));
    else if (done)
        done(false);
    return route;
}

} // namespace vexo
