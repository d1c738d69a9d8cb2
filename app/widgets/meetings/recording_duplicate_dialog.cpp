/*
 * Asks whether to pick another audio file after a duplicate and reports the answer as a bool. The
 * buttons close the route with a QVariant, and the route's callback reduces it to true or false
 * for the caller.
 */
#include "widgets/meetings/recording_duplicate_dialog.h"

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

namespace vexo {

VexoDialogRoute *showMeetingRecordingUploadDuplicateDialog(QWidget *context, std::function<void(bool)> onClosed)
{
    QWidget *window = VexoOverlayRoot::of(context);
    // Without a window the question cannot be shown, so the caller gets false at once, as for a
    // cancel, and null instead of a route.
    if (!window) {
        if (onClosed)
            onClosed(false);
        return nullptr;
    }
    auto *route = new VexoDialogRoute(window, true, [onClosed = std::move(onClosed)](std::optional<QVariant> result) {
        // Closing without a value leaves the optional empty, which gives false; the choose
        // button's QVariant(true) is what gives true.
        if (onClosed)
            onClosed(result && result->toBool());
    }); // owned by window
    const S texts = windowTexts(context);
    VexoDesktopDialogPanel::Options panel;
    panel.title = texts.meetingRecordingUploadFailedTitle();
    panel.message = texts.meetingRecordingUploadDuplicateMessage();
    // The closer carries its answer with it, so the close control and cancel report the same
    // false.
    panel.onClose = route->closer(QVariant(false));
    panel.closeLabel = texts.commonClose();
    panel.primaryAction = VexoDesktopDialogAction{texts.meetingRecordingChooseAudioFile(), route->closer(QVariant(true)),
                                                  VexoButtonVariant::primary};
    panel.primaryAction->buttonKey = QStringLiteral("meeting-upload-duplicate-choose");
    panel.secondaryAction = VexoDesktopDialogAction{texts.commonCancel(), route->closer(QVariant(false)),
                                                    VexoButtonVariant::secondary};
    panel.secondaryAction->buttonKey = QStringLiteral("meeting-upload-duplicate-cancel");
    panel.width = VexoDesktopDialogWidth::compact;
    panel.compact = true;
    route->setPanel(new VexoDesktopDialogPanel(std::move(panel), route)); // owned by route
    return route;
}

} // namespace vexo
