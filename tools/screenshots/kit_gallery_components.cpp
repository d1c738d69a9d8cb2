/*
 * Builds two overlay scenes on the root that sceneOverlay() supplies. The workspace dialog gets
 * its body from a callback that receives the dialog's route, and its buttons close the dialog
 * through that route. The voiceprint card has no dialog around it, so it is sized and centred by
 * hand.
 */
#include "kit_gallery_components.h"

#include "kit_gallery.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_connectivity_overlay.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/vexo_workspace_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo::gallery {

namespace {

QWidget *box(QWidget *parent, bool vertical, int spacing)
{
    auto *w = new QWidget(parent);
    // The cast gives both branches a common type, since the two layout classes do not convert to
    // each other.
    QBoxLayout *l = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(w)) : new QHBoxLayout(w); // owned by w
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

} // namespace

void workspaceDialog(QWidget *window)
{
    VexoConnectivityOverlay *overlay = sceneOverlay(window, false);
    showVexoWorkspaceDialog(overlay, [](VexoDialogRoute *route) {
        // Made without a parent and handed to the panel below as its body.
        auto *body = box(nullptr, true, 12);
        static_cast<QBoxLayout *>(body->layout())->setContentsMargins(20, 16, 20, 16);
        body->layout()->addWidget(new VexoText(QStringLiteral("把其他助手里的记忆导入到这里，之后的对话会参考这些内容。"),
                                               {VexoTextVariant::body, VexoTextTone::secondary}));
        body->layout()->addWidget(new VexoTextArea({QStringLiteral("粘贴内容"), QStringLiteral("在此粘贴…"), 6}));
        static_cast<QBoxLayout *>(body->layout())->addStretch(1);
        body->layout()->addWidget(new VexoDesktopActionGroup({.primaryLabel = QStringLiteral("导入"),
                                                              .onPrimary = route->closer(),
                                                              .secondaryLabel = QStringLiteral("取消"),
                                                              .onSecondary = route->closer()}));
        return new VexoDesktopWorkspaceDialogPanel(
            {.title = QStringLiteral("导入记忆"), .body = body, .onClose = route->closer()});
    });
}

void voiceprintCapture(QWidget *window)
{
    VexoConnectivityOverlay *overlay = sceneOverlay(window, false);
    auto *veil = new VexoSurface({VexoSurfaceVariant::elevated, QMargins(32, 32, 32, 32)}, overlay);
    veil->setChild(new VexoVoiceprintCapturePanel({.phase = VexoVoiceprintCapturePhase::ready}));
    // The height comes from the size hint, so the panel must be set as the child first. Centring
    // then uses the final size: in a 960-pixel window the card starts at x = 120.
    veil->resize(720, veil->sizeHint().height());
    veil->move((window->width() - veil->width()) / 2, (window->height() - veil->height()) / 2);
    veil->show();
}

} // namespace vexo::gallery
