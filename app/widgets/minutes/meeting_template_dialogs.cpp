/*
 * Puts up two dialogs about template notes, each on a route over the overlay root found from the
 * caller's widget. The notice that the meeting is full has no state of its own. The delete dialog
 * is steered by an object that is a child of its route and keeps a busy flag: confirm sets it and
 * starts the caller's deletion, and the completion either closes the route with true or clears the
 * flag and shows the error. The value the route closes with is turned into the bool the caller
 * gets.
 */
#include "widgets/minutes/meeting_template_dialogs.h"

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/minutes_dialog_close_guard.h"

namespace vexo {

VexoDialogRoute *showMeetingTemplateLimitDialog(QWidget *context, std::function<void()> onClosed)
{
    QWidget *window = VexoOverlayRoot::of(context);
    // Without an overlay root no route exists, so the caller gets null and onClosed is not run.
    if (!window)
        return nullptr;
    auto *route = new VexoDialogRoute(window, true, [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed)
            onClosed();
    }); // owned by window
    const S texts = windowTexts(context);
    VexoDesktopDialogPanel::Options panel;
    panel.title = texts.meetingTemplateMaxReached();
    panel.onClose = route->closer();
    panel.secondaryAction = VexoDesktopDialogAction { texts.commonClose(), route->closer(), VexoButtonVariant::secondary };
    panel.secondaryAction->buttonKey = QStringLiteral("meeting-template-limit-close");
    panel.primaryAction = VexoDesktopDialogAction { texts.meetingDone(), route->closer(), VexoButtonVariant::primary };
    panel.primaryAction->buttonKey = QStringLiteral("meeting-template-limit-done");
    panel.width = VexoDesktopDialogWidth::standard;
    route->setPanel(new VexoDesktopDialogPanel(std::move(panel), route)); // owned by route
    return route;
}

MeetingTemplateDeleteDialog::MeetingTemplateDeleteDialog(MeetingTemplateDeleteDialogOptions options, VexoDialogRoute *route,
    QWidget *context)
    : QObject(route)
    , m_options(std::move(options))
    , m_route(route)
    , m_context(context)
{
    setObjectName(QStringLiteral("meeting-template-delete-dialog"));
    const S texts = windowTexts(context);
    VexoDesktopDialogPanel::Options panel;
    panel.title = m_options.title;
    panel.message = m_options.message;
    panel.onClose = route->closer(QVariant(false));
    panel.secondaryAction = VexoDesktopDialogAction { texts.commonCancel(), route->closer(QVariant(false)), VexoButtonVariant::secondary };
    panel.secondaryAction->buttonKey = QStringLiteral("meeting-template-delete-cancel");
    panel.primaryAction = VexoDesktopDialogAction { m_options.confirmLabel, [this] { confirm(); }, VexoButtonVariant::danger };
    panel.primaryAction->buttonKey = QStringLiteral("meeting-template-delete-confirm");
    panel.width = VexoDesktopDialogWidth::standard;
    m_panel = new VexoDesktopDialogPanel(std::move(panel), route); // owned by route
    route->setPanel(m_panel);
    // The lambda reads m_busy whenever the guard asks, so setBusy has nothing to tell the guard.
    new MinutesDialogCloseGuard(route, [this] { return m_busy; }); // owned by route
}

MeetingTemplateDeleteDialog *MeetingTemplateDeleteDialog::of(VexoDialogRoute *route)
{
    // Finds the object through its parent, the route given to the constructor; the empty name
    // matches whatever the object name is.
    return route ? route->findChild<MeetingTemplateDeleteDialog *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void MeetingTemplateDeleteDialog::setBusy(bool busy)
{
    m_busy = busy;
    if (VexoIconButton *close = m_panel->closeButton())
        close->setVisible(!busy);
    // Cancel loses its handler while busy and gets a fresh closer afterwards.
    if (VexoButton *cancel = m_panel->secondaryButton())
        cancel->setOnPressed(busy ? std::function<void()>() : m_route->closer(QVariant(false)));
    if (VexoButton *danger = m_panel->primaryButton()) {
        VexoButton::Options options = danger->options();
        options.loading = busy;
        danger->setOptions(options);
    }
}

void MeetingTemplateDeleteDialog::confirm()
{
    if (m_busy || !m_options.onConfirm)
        return;
    // Busy is set before the deletion starts, so a second press meanwhile returns at the check
    // above.
    setBusy(true);
    QPointer<MeetingTemplateDeleteDialog> self(this);
    QCoro::connect(m_options.onConfirm(), this, [self](std::optional<QString> error) {
        if (!self || self->m_route->isClosed())
            return;
        if (!error) {
            // The page and the notice are taken out before the close, because this object belongs
            // to the route and may go with it. Nothing after the close may use self.
            const QPointer<QWidget> context = self->m_context;
            const QString notice = windowTexts(self->m_route).meetingTemplateDialogSuccess(self->m_options.title);
            self->m_route->close(QVariant(true));
            if (context)
                showVexoToast(context, notice);
            return;
        }
        self->setBusy(false);
        showVexoToast(self->m_route, *error);
    });
}

VexoDialogRoute *showMeetingTemplateDeleteDialog(QWidget *context, MeetingTemplateDeleteDialogOptions options,
    std::function<void(bool)> onResult)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return nullptr;
    auto *route = new VexoDialogRoute(window, true, [onResult = std::move(onResult)](std::optional<QVariant> result) {
        // Only a bool that is true counts as deleted: cancelling closes with false, and a close
        // without a value arrives as nullopt and gives false too.
        if (onResult)
            onResult(result && result->typeId() == QMetaType::Bool && result->toBool());
    }); // owned by window
    new MeetingTemplateDeleteDialog(std::move(options), route, context); // owned by route
    return route;
}

} // namespace vexo
