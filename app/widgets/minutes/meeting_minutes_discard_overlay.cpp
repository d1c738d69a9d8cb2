/*
 * Paints a scrim over its whole area and centres a dialog panel offering to go on editing or to
 * discard. It keeps no record of the choice: the buttons call straight into the owner's callbacks,
 * and the owner sizes, shows and hides the overlay.
 */
#include "widgets/minutes/meeting_minutes_discard_overlay.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

MeetingMinutesDiscardOverlay::MeetingMinutesDiscardOverlay(std::function<void()> onContinue, std::function<void()> onDiscard, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("minutes-discard-overlay"));
    const S texts = windowTexts(this);
    VexoDesktopDialogPanel::Options panel;
    panel.title = texts.meetingMinutesEditUnsavedTitle();
    panel.message = texts.meetingMinutesEditUnsavedMessage();
    // The close control and the secondary button both need onContinue, so it is copied; onDiscard
    // has one user and is moved.
    panel.onClose = onContinue;
    panel.secondaryAction = VexoDesktopDialogAction { texts.meetingMinutesContinueEditing(), onContinue, VexoButtonVariant::secondary };
    VexoDesktopDialogAction discard { texts.meetingMinutesExitWithoutSave(), std::move(onDiscard), VexoButtonVariant::danger };
    discard.buttonKey = QStringLiteral("minutes-discard-confirm");
    panel.primaryAction = discard;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new VexoDesktopDialogPanel(panel, this), 0, Qt::AlignCenter);
    // Without this the overlay would appear together with its parent.
    hide();
}

void MeetingMinutesDiscardOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), vexo(this).backgroundScrim.toQColor());
}

} // namespace vexo
