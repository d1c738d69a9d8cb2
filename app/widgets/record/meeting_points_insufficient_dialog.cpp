/*
 * Offers a way forward when a recording is refused for lack of a plan or credits, and reports
 * which button was pressed. show() builds the panel around this widget and waits on the outcome;
 * the constructor lays out glyph, texts and buttons, each button closing the route with its own
 * result. Results travel through the outcome as ints and are turned back into the enum at the end.
 * The visible texts are set in one binding, so they can change while the dialog is open.
 */
#include "widgets/record/meeting_points_insufficient_dialog.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

#include <QVBoxLayout>

namespace vexo {

// Builds the content for one variant, which stays fixed for the widget's life. The route and
// outcome are used to make the buttons' closing functions; the labels start empty and get their
// words from the binding at the end.
MeetingPointsInsufficientDialog::MeetingPointsInsufficientDialog(MeetingPointsInsufficientVariant variant,
                                                                 VexoDialogRoute *route,
                                                                 const MeetingRecordDialogOutcome &outcome,
                                                                 QWidget *parent)
    : QWidget(parent)
{
    const bool subscription = variant == MeetingPointsInsufficientVariant::subscriptionRequired;
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(vexoSpace(this).inlineTight()));

    const QString icon = subscription ? QStringLiteral("assets/icons/vexo/nav-waveform.svg")
                                      : QStringLiteral("assets/icons/vexo/points.svg");
    column->addWidget(new VexoStatusGlyph({.icon = icon, .tone = VexoTone::warning}, this), 0, Qt::AlignHCenter);
    auto *title = new VexoText(QString(),
                               {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold,
                                .textAlign = Qt::AlignHCenter},
                               this);
    title->setWordWrap(true);
    column->addWidget(title);
    auto *message = new VexoText(QString(),
                                 {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                  .textAlign = Qt::AlignHCenter},
                                 this);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(rounded(vexoSpace(this).inlineTight()));

    // The shared base for the buttons: the others copy it and change only the variant, so size and
    // full width stay alike.
    const VexoButton::Options wide{.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm, .fullWidth = true};
    // The main button means something different per variant: openPlans when a subscription is
    // required, openRecordingPack when credits are short.
    auto *primary = new VexoButton(
        QString(),
        outcome.closer(route, int(subscription ? MeetingPointsGateDialogResult::openPlans
                                               : MeetingPointsGateDialogResult::openRecordingPack)),
        wide, this);
    primary->setObjectName(QStringLiteral("meeting-record-points-primary"));
    column->addWidget(primary);
    VexoButton *upgrade = nullptr;
    // Only the credits variant has a second offer, since with a required subscription the main
    // button already leads to the plans. The pointer stays null otherwise, and the text binding
    // checks for that.
    if (!subscription) {
        VexoButton::Options secondary = wide;
        secondary.variant = VexoButtonVariant::secondary;
        upgrade = new VexoButton(QString(), outcome.closer(route, int(MeetingPointsGateDialogResult::openPlans)),
                                 secondary, this);
        upgrade->setObjectName(QStringLiteral("meeting-record-points-secondary"));
        column->addWidget(upgrade);
    }
    VexoButton::Options ghost = wide;
    ghost.variant = VexoButtonVariant::ghost;
    auto *cancel = new VexoButton(QString(), outcome.closer(route, int(MeetingPointsGateDialogResult::cancel)),
                                  ghost, this);
    cancel->setObjectName(QStringLiteral("meeting-record-points-cancel"));
    column->addWidget(cancel);
    // It may stay open while its window switches language; so may the close button of its panel.
    bindWindowTexts(this, [this, subscription, title, message, primary, upgrade, cancel](const S &s) {
        title->setText(subscription ? s.meetingGateSubscriptionTitle() : s.meetingGateCreditsTitle());
        message->setText(subscription ? s.meetingGateSubscriptionMessage() : s.meetingGateCreditsMessage());
        primary->setLabel(subscription ? s.meetingGateSubscriptionPrimary() : s.meetingGateCreditsPrimary());
        if (upgrade)
            upgrade->setLabel(s.meetingGateCreditsSecondary());
        cancel->setLabel(s.meetingCancel());
        // The panel is looked up each time the texts change, because it does not exist yet when
        // show() constructs this widget with the route as parent. A run that finds no panel above
        // changes nothing; the panel's first close label comes from the options in show().
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (auto *panel = qobject_cast<VexoDesktopDialogPanel *>(up)) {
                panel->setCloseLabel(s.meetingCancel());
                break;
            }
        }
    });
}

// Shows the offer and resumes once the outcome has a result. The outcome is a local of this
// coroutine, so it lives on across the wait.
QCoro::Task<MeetingPointsGateDialogResult> MeetingPointsInsufficientDialog::show(QWidget *context,
                                                                                 MeetingPointsInsufficientVariant variant)
{
    MeetingRecordDialogOutcome outcome;
    const S s = windowTexts(context);
    showMeetingRecordPanelDialog(context, outcome, [&](VexoDialogRoute *route) {
        VexoDesktopDialogPanel::Options panel;
        // The panel's close icon gives the same explicit result as the cancel button.
        panel.onClose = outcome.closer(route, int(MeetingPointsGateDialogResult::cancel));
        panel.closeLabel = s.meetingCancel();
        panel.body = new MeetingPointsInsufficientDialog(variant, route, outcome, route);
        panel.width = VexoDesktopDialogWidth::compact;
        return panel;
    });
    // An outcome without a usable choice falls back to cancel, so the caller gets one of the three
    // enum values and needs no case for none.
    co_return meetingRecordDialogChoice<MeetingPointsGateDialogResult>(co_await outcome.result())
        .value_or(MeetingPointsGateDialogResult::cancel);
}

} // namespace vexo
