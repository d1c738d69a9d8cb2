/*
 * Asks how a recording should end, as a dialog body with wide buttons, in a form the user can
 * cancel and a forced one at the time limit. open() builds the body, then the panel around it,
 * then joins both to the route and the outcome through attach(). Choices leave through finish(),
 * which closes the route with the result as an int; show() awaits that and turns it back into the
 * enumeration. Discarding takes a longer path: a second confirmation, then the caller's action,
 * with the dialog busy meanwhile.
 */
#include "widgets/record/meeting_record_stop_dialog.h"

#include "services/recording/meeting_record_session.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

#include <QVBoxLayout>

namespace vexo {

namespace {

// Gives the same button a different object name in each form, so a lookup by name can tell the two
// dialogs apart.
const char *stopDialogKey(MeetingRecordStopDialog::Kind kind, const char *stopKey, const char *limitKey)
{
    return kind == MeetingRecordStopDialog::Kind::stop ? stopKey : limitKey;
}

QString stopDialogTitle(MeetingRecordStopDialog::Kind kind, const S &s)
{
    return kind == MeetingRecordStopDialog::Kind::stop ? s.meetingRecordStopTitle() : s.meetingRecordMaxDurationTitle();
}

} // namespace

MeetingRecordStopDialog::MeetingRecordStopDialog(Kind kind, DiscardAction onDiscard, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_onDiscard(std::move(onDiscard))
{
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(vexoSpace(this).insetControl()));
    auto *text = new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::secondary}, this);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(rounded(vexoSpace(this).inlineTight()));

    const VexoButton::Options wide{.variant = VexoButtonVariant::primary, .size = VexoControlSize::md, .fullWidth = true};
    m_endAndTranscribe = new VexoButton(QString(),
                                        [this] { finish(MeetingRecordStopDialogResult::endAndTranscribe); }, wide, this);
    m_endAndTranscribe->setObjectName(QString::fromLatin1(
        stopDialogKey(kind, "meeting-record-stop-end-and-transcribe", "meeting-record-max-duration-end-and-transcribe")));
    column->addWidget(m_endAndTranscribe);

    VexoButton::Options danger = wide;
    danger.variant = VexoButtonVariant::danger;
    m_discard = new VexoButton(QString(),
                               [this] {
                                   // Dropping the task does not stop the flow: a QCoro coroutine
                                   // starts at once and runs on after its Task is destroyed.
                                   QCoro::Task<> flow = onDiscardPressed();
                                   Q_UNUSED(flow);
                               },
                               danger, this);
    m_discard->setObjectName(
        QString::fromLatin1(stopDialogKey(kind, "meeting-record-stop-discard", "meeting-record-max-duration-discard")));
    column->addWidget(m_discard);

    // The time-limit form gets no way back, so m_cancel stays null there and each later use has to
    // test it.
    if (kind == Kind::stop) {
        VexoButton::Options secondary = wide;
        secondary.variant = VexoButtonVariant::secondary;
        m_cancel = new VexoButton(QString(), [this] { finish(MeetingRecordStopDialogResult::cancelled); },
                                  secondary, this);
        m_cancel->setObjectName(QStringLiteral("meeting-record-stop-cancel"));
        column->addWidget(m_cancel);
    }
    // It may stay open while its window switches language; the panel it sits in is attached later.
    bindWindowTexts(this, [this, text](const S &s) {
        text->setText(m_kind == Kind::stop ? s.meetingRecordStopMessage()
                                           : s.meetingRecordMaxDurationMessage(formatArchiveDuration(
                                                 s, MeetingRecordSession::maxSessionDurationMs)));
        m_endAndTranscribe->setLabel(s.meetingRecordStopEndAndTranscribe());
        m_discard->setLabel(s.meetingRecordStopDiscard());
        if (m_cancel)
            m_cancel->setLabel(s.meetingCancel());
        // Null until attach(), so a wording before that skips the title; open() has already given
        // it to the panel's options.
        if (m_panel) {
            m_panel->reword(stopDialogTitle(m_kind, s), std::nullopt, QString(), QString());
            if (m_kind == Kind::stop)
                m_panel->setCloseLabel(s.meetingCancel());
        }
    });
}

// Defined here because the header only forward-declares MeetingRecordDialogOutcome, and the
// unique_ptr needs the complete type to delete it.
MeetingRecordStopDialog::~MeetingRecordStopDialog() = default;

// Has to run before any button can work, since finish() ignores a choice without a route and an
// outcome. It comes after construction because the panel is built around the finished body.
void MeetingRecordStopDialog::attach(VexoDialogRoute *route, VexoDesktopDialogPanel *panel,
                                     const MeetingRecordDialogOutcome &outcome)
{
    m_route = route;
    m_panel = panel;
    m_outcome = std::make_unique<MeetingRecordDialogOutcome>(outcome);
}

void MeetingRecordStopDialog::finish(MeetingRecordStopDialogResult result)
{
    // While busy no choice gets through, whichever button or icon sent it. A flow that ends the
    // busy state itself must therefore clear it before calling finish().
    if (m_busy || !m_route || !m_outcome)
        return;
    // closer() returns a callable, run at once. The result travels as its number, for example 2
    // for discard, so the enumeration's order has to match on both ends.
    m_outcome->closer(m_route, int(result))();
}

void MeetingRecordStopDialog::setBusy(bool busy)
{
    m_busy = busy;
    for (VexoButton *button : {m_endAndTranscribe, m_discard, m_cancel}) {
        if (!button)
            continue;
        // Inert while busy: the buttons refuse presses themselves through finish().
        button->setEnabled(!busy);
    }
    // The spinner goes on the discard button alone, as its action is the one running; the options
    // are read back first so that its look and size survive.
    VexoButton::Options discard = m_discard->options();
    discard.loading = busy;
    m_discard->setOptions(discard);
    if (m_panel && m_panel->closeButton())
        m_panel->closeButton()->setVisible(!busy);
}

QCoro::Task<> MeetingRecordStopDialog::onDiscardPressed()
{
    if (m_busy)
        co_return;
    // The dialog can be destroyed during either wait below, so after each one members are reached
    // only through this pointer, once it has been tested.
    QPointer<MeetingRecordStopDialog> self(this);
    VexoConfirmationOptions options;
    options.barrierDismissible = false;
    options.confirmVariant = VexoButtonVariant::danger;
    options.width = VexoDesktopDialogWidth::compact;
    const std::optional<bool> confirmed = co_await askMeetingRecordConfirmation(
        this,
        [](const S &s) {
            return VexoConfirmationTexts{s.meetingRecordStopDiscardConfirmTitle(),
                                         s.meetingRecordStopDiscardConfirmBody(), s.meetingRecordStopDiscardConfirm(),
                                         s.meetingRecordStopDiscardCancel()};
        },
        options);
    // Only an explicit yes goes on: an empty answer also differs from true. Busy is tested again
    // because it is not set while the confirmation is up, so another flow may have set it.
    if (!self || !self->m_route || self->m_route->isClosed() || confirmed != true || self->m_busy)
        co_return;
    self->setBusy(true);
    bool discarded = false;
    // A discard that throws counts as one that returned false; otherwise the dialog would stay
    // busy with no way to leave it.
    try {
        if (self->m_onDiscard)
            discarded = co_await self->m_onDiscard();
    } catch (...) {
        discarded = false;
    }
    if (!self || !self->m_route || self->m_route->isClosed())
        co_return;
    // Has to come before finish(), which does nothing while busy. After a failed discard this
    // alone makes the buttons usable again for another choice.
    self->setBusy(false);
    if (discarded)
        self->finish(MeetingRecordStopDialogResult::discard);
}

VexoDialogRoute *MeetingRecordStopDialog::open(QWidget *context, Kind kind, DiscardAction onDiscard,
                                               const MeetingRecordDialogOutcome &outcome)
{
    const S s = windowTexts(context);
    // The builder borrows the locals by reference and moves onDiscard away, so it must run just
    // once, before this function returns.
    VexoDialogRoute *route = showVexoDialog(
        context,
        [&](VexoDialogRoute *r) -> QWidget * {
            auto *body = new MeetingRecordStopDialog(kind, std::move(onDiscard), r);
            VexoDesktopDialogPanel::Options panel;
            panel.title = stopDialogTitle(kind, s);
            // Only the cancellable form gets a close handler. The handler goes through finish(),
            // so it too is refused during a discard, and the guard covers a body that is already
            // deleted.
            if (kind == Kind::stop) {
                QPointer<MeetingRecordStopDialog> guard(body);
                panel.onClose = [guard] {
                    if (guard)
                        guard->finish(MeetingRecordStopDialogResult::cancelled);
                };
                panel.closeLabel = s.meetingCancel();
            }
            panel.body = body;
            panel.width = VexoDesktopDialogWidth::compact;
            auto *built = new VexoDesktopDialogPanel(std::move(panel), r);
            body->attach(r, built, outcome);
            return built;
        },
        {.barrierDismissible = false, .dialogWidth = VexoDesktopDialogWidth::compact}, outcome.resultCallback());
    outcome.watch(route);
    return route;
}

QCoro::Task<MeetingRecordStopDialogResult> MeetingRecordStopDialog::show(QWidget *context, DiscardAction onDiscard)
{
    MeetingRecordDialogOutcome outcome;
    open(context, Kind::stop, std::move(onDiscard), outcome);
    const std::optional<QVariant> value = co_await outcome.result();
    // With no choice the answer is cancelled, so a window that closes under the dialog neither
    // saves nor discards the recording.
    co_return meetingRecordDialogChoice<MeetingRecordStopDialogResult>(value).value_or(
        MeetingRecordStopDialogResult::cancelled);
}

} // namespace vexo
