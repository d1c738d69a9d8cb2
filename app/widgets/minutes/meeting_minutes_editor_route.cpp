/*
 * Opens a minutes editor in a dialog route and turns the route's untyped result into a plain bool
 * for the caller.
 */
#include "widgets/minutes/meeting_minutes_editor_route.h"

#include "widgets/base/vexo_dialog.h"

#include <QPointer>

namespace vexo {

VexoDialogRoute *showMinutesEditorRoute(QWidget *context,
    const std::function<QWidget *(QWidget *parent, std::function<void(bool)> close)> &build,
    std::function<void(bool)> onResult)
{
    VexoDialogOptions dialog;
    dialog.barrierDismissible = false;
    dialog.width = 980;
    dialog.maxHeightFactor = 0.92;
    return showVexoDialog(
        context,
        [&build](VexoDialogRoute *route) -> QWidget * {
            QPointer<VexoDialogRoute> guard(route);
            // The guarded pointer makes a close that comes after the route is gone do nothing.
            QWidget *editor = build(route, [guard](bool saved) {
                if (guard)
                    guard->close(QVariant(saved));
            });
            if (editor) {
                // The surface takes its content's size hint; the editor asks for the full width.
                editor->setMinimumWidth(std::min(980, route->width()));
                // A route 600 high gives 552; one 1000 high would give 920 and stops at 680.
                editor->setFixedHeight(std::min(680, static_cast<int>(route->height() * 0.92)));
            }
            return editor;
        },
        dialog, [onResult = std::move(onResult)](std::optional<QVariant> value) {
            // A route that ends without a value counts as not saved.
            if (onResult)
                onResult(value && value->toBool());
        });
}

} // namespace vexo
