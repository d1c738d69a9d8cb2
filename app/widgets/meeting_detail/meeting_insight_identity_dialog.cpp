/*
 * Runs a one-field form whose text is sent by a coroutine while the form is locked. Typing and
 * each change of the submission's state end in restyle(), which derives the banner, the field and
 * the buttons from m_submitting, m_saveError and the field's text. submit() checks the text and
 * starts runSubmit(), which waits for the caller's task and then either closes the dialog or
 * unlocks it with the error. The dialog may be destroyed during that wait, so the coroutine shares
 * m_alive with it. The function at the end puts the form in a dialog route and turns the route's
 * result into a plain bool.
 */
#include "widgets/meeting_detail/meeting_insight_identity_dialog.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/window_texts.h"

#include <QVBoxLayout>

namespace vexo {

MeetingInsightIdentityDialog::MeetingInsightIdentityDialog(Submit onSubmit, std::function<void(bool)> close, QWidget *parent)
    : QWidget(parent)
    , m_onSubmit(std::move(onSubmit))
    , m_close(std::move(close))
{
    const S s = windowTexts(parent);
    setObjectName(QStringLiteral("meeting-insight-identity-dialog"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_field = new VexoTextArea({ .label = s.meetingIdentityLabel(), .hintText = s.meetingIdentityHint(), .rows = 3 }, body);
    m_field->setObjectName(QStringLiteral("meeting-insight-identity-field"));
    // The apply button depends on whether the text is blank, so it is worked out again at every
    // change.
    m_field->setOnChanged([this](const QString &) { restyle(); });
    column->addWidget(m_field);
    // Close and cancel check m_submitting inside their callbacks too, so a call that arrives
    // during a submission does nothing whatever the buttons look like. The callbacks capture this,
    // which holds because the panel is a child of the dialog.
    m_panel = new VexoDesktopDialogPanel(
        { .title = s.meetingEditIdentityTitle(), .message = s.meetingEditIdentityDescription(),
          .onClose = [this] { if (!m_submitting && m_close) m_close(false); },
          .closeLabel = s.meetingEditIdentityClose(), .body = body,
          .primaryAction = VexoDesktopDialogAction { .label = s.meetingApplyIdentity(), .onPressed = [this] { submit(); },
                                                     .buttonKey = QStringLiteral("meeting-insight-identity-apply") },
          .secondaryAction = VexoDesktopDialogAction { .label = s.meetingCancel(),
                                                       .onPressed = [this] { if (!m_submitting && m_close) m_close(false); },
                                                       .variant = VexoButtonVariant::secondary,
                                                       .buttonKey = QStringLiteral("meeting-insight-identity-cancel") },
          .width = VexoDesktopDialogWidth::standard },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    // Has to come after the panel is made, because restyle() reaches the buttons through m_panel.
    // With a blank field it leaves apply switched off from the start.
    restyle();
}

// Tells a runSubmit() still waiting for its answer that the members are gone; the flag itself
// lives on in the coroutine's own shared pointer.
MeetingInsightIdentityDialog::~MeetingInsightIdentityDialog()
{
    *m_alive = false;
}

void MeetingInsightIdentityDialog::submit()
{
    // Text of blanks only counts as empty, and a second call during a submission is dropped, so
    // one submission runs at a time.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty() || m_submitting)
        return;
    // A QCoro task starts running at once and goes on after its Task object is destroyed, so
    // nothing needs to hold it here.
    QCoro::Task<> running = runSubmit(text);
    Q_UNUSED(running);
}

// The text is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first wait.
QCoro::Task<> MeetingInsightIdentityDialog::runSubmit(QString text)
{
    // Copied before the wait: afterwards m_alive itself can only be read if the dialog still
    // exists.
    const std::shared_ptr<bool> alive = m_alive;
    m_submitting = true;
    m_saveError.reset();
    restyle();
    // Stands as the outcome when there is no onSubmit, so that case ends as a failed save with a
    // retry message and not as a success.
    MeetingActionResult result = MeetingActionResult::failure(windowTexts(this).meetingIdentitySaveFailedRetry());
    if (m_onSubmit) {
        QCoro::Task<MeetingActionResult> sending = m_onSubmit(text);
        result = co_await sending;
    }
    if (!*alive)
        co_return;
    if (result.isSuccess()) {
        if (m_close)
            m_close(true);
        // Leaves without touching a member, since m_close may have led to the dialog's
        // destruction. m_submitting stays true, so a dialog still on its way out takes no second
        // submission.
        co_return;
    }
    m_submitting = false;
    m_saveError = result.resMessage;
    restyle();
}

void MeetingInsightIdentityDialog::restyle()
{
    const S s = windowTexts(this);
    // The field's parent is the body widget made in the constructor, whose layout is a
    // QVBoxLayout; the cast relies on that. Index 0 of this column puts the banner above the
    // field.
    auto *column = static_cast<QVBoxLayout *>(m_field->parentWidget()->layout());
    if (m_saveError && !m_banner) {
        m_banner = new VexoBanner({ .title = s.meetingIdentitySaveFailedTitle(), .message = *m_saveError,
                                    .tone = VexoTone::danger, .icon = VexoIcons::assetPath(QStringLiteral("warning")) },
                                  nullptr, m_field->parentWidget());
        m_banner->setObjectName(QStringLiteral("meeting-insight-identity-error"));
        column->insertWidget(0, m_banner);
    } else if (m_saveError && m_banner) {
        m_banner->setTexts(s.meetingIdentitySaveFailedTitle(), *m_saveError);
    } else if (!m_saveError && m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
    }
    VexoTextField::Options fieldOptions = m_field->options();
    // Enabled should be the opposite of m_submitting, so equal values mean the field is out of
    // date. While typing, enabled is true and m_submitting false, and the options are not set
    // again at each keystroke.
    if (fieldOptions.enabled == m_submitting) {
        fieldOptions.enabled = !m_submitting;
        m_field->setOptions(fieldOptions);
    }
    if (VexoButton *apply = m_panel->primaryButton()) {
        VexoButton::Options options = apply->options();
        options.loading = m_submitting;
        apply->setOptions(options);
        // Switched off as a widget, so it also looks off; the pressable's own flag leaves the look.
        apply->setEnabled(!m_submitting && !m_field->text().trimmed().isEmpty());
    }
    if (VexoButton *cancel = m_panel->secondaryButton())
        cancel->setEnabled(!m_submitting);
    if (VexoIconButton *close = m_panel->closeButton())
        close->setVisible(!m_submitting);
}

// The route is held through a QPointer, so a save that ends after the route is gone closes
// nothing. A route that ends without a value reports false, the same as cancel.
VexoDialogRoute *showMeetingInsightIdentityDialog(QWidget *context, MeetingInsightIdentityDialog::Submit onSubmit,
                                                  std::function<void(bool)> onResult)
{
    return showVexoDialog(
        context,
        [onSubmit](VexoDialogRoute *route) -> QWidget * {
            QPointer<VexoDialogRoute> guard(route);
            return new MeetingInsightIdentityDialog(onSubmit, [guard](bool saved) {
                if (guard)
                    guard->close(QVariant(saved));
            }, route);
        },
        { .barrierDismissible = false, .dialogWidth = VexoDesktopDialogWidth::standard },
        [onResult](std::optional<QVariant> result) {
            if (onResult)
                onResult(result && result->toBool());
        });
}

} // namespace vexo
