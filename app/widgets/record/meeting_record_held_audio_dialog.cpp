#include "widgets/record/meeting_record_held_audio_dialog.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

MeetingRecordHeldAudioDialog::MeetingRecordHeldAudioDialog(Retry retry, QWidget *parent)
    : QWidget(parent), m_retry(std::move(retry))
{
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    m_note = new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::danger}, this);
    m_note->setObjectName(QStringLiteral("meeting-held-audio-retry-failed"));
    m_note->setWordWrap(true);
    // Worded ahead, and again on a language switch, whether or not a retry has failed yet.
    bindWindowTexts(m_note, [note = m_note](const S &s) { note->setText(s.meetingHeldAudioRetryFailed()); });
    column->addWidget(m_note);
    // Takes no room under the message until a retry fails.
    hide();
}

MeetingRecordHeldAudioDialog::~MeetingRecordHeldAudioDialog() = default;

void MeetingRecordHeldAudioDialog::attach(VexoDialogRoute *route, const MeetingRecordDialogOutcome &outcome)
{
    m_route = route;
    m_outcome = std::make_unique<MeetingRecordDialogOutcome>(outcome);
}

VexoDesktopDialogPanel *MeetingRecordHeldAudioDialog::panel() const
{
    // Made after its body, which it then holds in its scrolling part.
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *found = qobject_cast<VexoDesktopDialogPanel *>(widget))
            return found;
    }
    return nullptr;
}

void MeetingRecordHeldAudioDialog::finish(const QVariant &value)
{
    if (m_busy || !m_route || !m_outcome)
        return;
    m_outcome->closer(m_route, value)();
}

void MeetingRecordHeldAudioDialog::setBusy(bool busy)
{
    m_busy = busy;
    VexoDesktopDialogPanel *shown = panel();
    if (!shown)
        return;
    if (VexoButton *again = shown->primaryButton()) {
        VexoButton::Options options = again->options();
        options.loading = busy;
        again->setOptions(options);
    }
    // Losing the audio while it is being sent would make the answer a race: both wait for the retry.
    if (VexoButton *exit = shown->secondaryButton())
        exit->setEnabled(!busy);
    if (shown->closeButton())
        shown->closeButton()->setVisible(!busy);
}

QCoro::Task<> MeetingRecordHeldAudioDialog::onRetryPressed()
{
    if (m_busy || !m_route || m_route->isClosed())
        co_return;
    QPointer<MeetingRecordHeldAudioDialog> self(this);
    setBusy(true);
    m_note->hide();
    hide();
    // A copy: it lives with this flow, whatever happens to the question meanwhile.
    const Retry retry = m_retry;
    bool saved = false;
    try {
        if (retry) {
            QCoro::Task<bool> running = retry();
            saved = co_await std::move(running);
        }
    } catch (...) {
        saved = false;
    }
    if (!self || !self->m_route || self->m_route->isClosed())
        co_return;
    self->setBusy(false);
    if (saved) {
        self->finish(QVariant(true));
        co_return;
    }
    self->m_note->show();
    self->show();
}

QCoro::Task<std::optional<bool>> MeetingRecordHeldAudioDialog::ask(QWidget *context, Retry retry)
{
    if (!context)
        co_return false;
    const auto words = [](const S &s) {
        return VexoConfirmationTexts{s.meetingHeldAudioUnsentTitle(), s.meetingHeldAudioUnsentMessage(), s.meetingRetry(),
                                     s.meetingFinalizeFailedLater()};
    };
    const VexoConfirmationTexts asked = words(windowTexts(context));
    MeetingRecordDialogOutcome outcome;
    VexoDialogRoute *shown = showMeetingRecordPanelDialog(context, outcome, [&](VexoDialogRoute *route) {
        auto *body = new MeetingRecordHeldAudioDialog(std::move(retry), route);
        const QPointer<MeetingRecordHeldAudioDialog> guard(body);
        VexoDesktopDialogPanel::Options panel;
        panel.title = asked.title;
        panel.message = asked.message;
        panel.body = body;
        // Its close icon only closes the question: losing the audio takes "Exit anyway" itself.
        panel.onClose = [guard] {
            if (guard)
                guard->finish(QVariant());
        };
        const auto retryPressed = [guard] {
            if (!guard)
                return;
            QCoro::Task<> flow = guard->onRetryPressed();
            Q_UNUSED(flow);
        };
        const auto exitPressed = [guard] {
            if (guard)
                guard->finish(QVariant(false));
        };
        panel.primaryAction = VexoDesktopDialogAction{.label = asked.confirmLabel,
                                                      .onPressed = retryPressed,
                                                      .variant = VexoButtonVariant::primary,
                                                      .buttonKey = QStringLiteral("confirmation-confirm")};
        panel.secondaryAction = VexoDesktopDialogAction{.label = *asked.cancelLabel,
                                                        .onPressed = exitPressed,
                                                        .variant = VexoButtonVariant::secondary,
                                                        .buttonKey = QStringLiteral("confirmation-cancel")};
        body->attach(route, outcome);
        return panel;
    }, words);
    // Two short texts that always fit: a scroll bar shown for a moment while the note appears
    // would narrow the text, which then wraps once more and keeps the bar for good.
    VexoDesktopDialogPanel *panel = shown ? shown->findChild<VexoDesktopDialogPanel *>() : nullptr;
    if (panel && panel->bodyScroll())
        panel->bodyScroll()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const std::optional<QVariant> value = co_await outcome.result();
    if (!value)
        co_return false; // gone with its window
    if (!value->isValid())
        co_return std::nullopt;
    co_return value->toBool();
}

} // namespace vexo
