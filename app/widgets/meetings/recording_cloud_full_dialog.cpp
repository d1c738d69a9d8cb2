/*
 * Shows a compact notice with one confirm button and tells the caller when it has closed. The
 * route is created first, since the panel's controls need its closers, and the finished panel is
 * attached last.
 */
#include "widgets/meetings/recording_cloud_full_dialog.h"

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

namespace vexo {

VexoDialogRoute *showMeetingRecordingUploadCloudFullDialog(QWidget *context, std::function<void()> onClosed)
{
    QWidget *window = VexoOverlayRoot::of(context);
    // Without a window to hold the dialog, onClosed runs at once so that a caller waiting for it
    // still goes on; the return value is then null.
    if (!window) {
        if (onClosed)
            onClosed();
        return nullptr;
    }
    // The result is ignored, as both controls close the route without a value.
    auto *route = new VexoDialogRoute(window, true, [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed)
            onClosed();
    }); // owned by window
    const S texts = windowTexts(context);
    VexoDesktopDialogPanel::Options panel;
    panel.title = texts.settingsCloudFullTitle();
    panel.onClose = route->closer();
    panel.closeLabel = texts.commonClose();
    panel.primaryAction = VexoDesktopDialogAction{texts.commonConfirm(), route->closer(), VexoButtonVariant::primary};
    panel.primaryAction->buttonKey = QStringLiteral("meeting-upload-cloud-full-confirm");
    panel.width = VexoDesktopDialogWidth::compact;
    panel.compact = true;
    route->setPanel(new VexoDesktopDialogPanel(std::move(panel), route)); // owned by route
    return route;
}

} // namespace vexo
