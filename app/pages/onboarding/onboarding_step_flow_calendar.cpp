/*
 * Connects Outlook from the calendar step and turns the sync holder's state into what the user
 * sees. Control runs in a loop: the button starts a connection, the holder publishes a change, and
 * followCalendarSync() redraws the row and decides whether to offer the calendar choice, ask for
 * the system permission or show a toast. The messages are handled a turn of the event loop later,
 * so each of those handlers looks at the holder again before it acts. m_calendarMessage and
 * m_calendarRecovery hold what was last seen, and m_calendarDialogOpen keeps a second choice
 * dialog from opening.
 */
#include "pages/onboarding/onboarding_step_flow.h"

#include "app/app_context.h"
#include "common/next_signal.h"
#include "pages/onboarding/onboarding_step_frame.h"
#include "providers/calendar_providers.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/calendar/calendar_sync_message.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/core/desktop_permissions.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/external_calendar_selection_dialog.h"
#include "widgets/desktop_url_launcher.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vexo {

using onboarding_frame::flowText;
using onboarding_frame::StepFrame;
using onboarding_frame::stepFrame;

namespace {

// A connected row names what it syncs: the chosen calendars, else the account, else its kind.
QString outlookRowSubtitle(const S &s, const CalendarSyncState &state)
{
    // With two of five calendars selected the row gives the count 2. With none selected it shows
    // the trimmed e-mail address, and an address that is missing or blank falls through to the
    // general account text.
    const auto selected = std::count_if(state.outlookCalendars.begin(), state.outlookCalendars.end(),
                                        [](const ExternalCalendarInfo &calendar) { return calendar.selected; });
    if (selected > 0)
        return s.onboardingCalendarSyncedCount(int(selected));
    const QString email = state.outlookEmail.value_or(QString()).trimmed();
    return email.isEmpty() ? s.onboardingCalendarMicrosoftAccount() : email;
}

} // namespace

std::shared_ptr<CalendarSyncNotifier> OnboardingStepFlow::calendarSync()
{
    ProviderContainer &providers = m_context.providers();
    // The launcher is put in place before the sync provider is read, so a holder made by that read
    // can already find it. One that is there already is left as it is.
    if (!providers.exists(calendarSyncLauncherProvider))
        providers.overrideWith(calendarSyncLauncherProvider, std::make_shared<ExternalUrlLauncher>(desktopUrlLauncher()));
    std::shared_ptr<CalendarSyncNotifier> sync = providers.read(calendarSyncProvider);
    // This runs on each drawing of the step, so without UniqueConnection one change would call the
    // slot several times. Qt supports that flag for member functions but not for lambdas, which is
    // why followCalendarSync() is a slot.
    if (sync)
        connect(sync.get(), &StateHolderBase::changed, this, &OnboardingStepFlow::followCalendarSync, Qt::UniqueConnection);
    return sync;
}

// Draws one of three states: connected, authorizing or not connected. The connect button can be
// pressed only in the last one, so a second sign-in cannot be started from here while one is
// running. The footer does not wait for any of them; it reads continue or later, and both move on.
QWidget *OnboardingStepFlow::buildCalendar(QWidget *parent)
{
    const S s = windowTexts(this);
    StepFrame frame = stepFrame(s.onboardingCalendarTitle(), s.onboardingCalendarDescription(), parent);
    const std::shared_ptr<CalendarSyncNotifier> sync = calendarSync();
    // Without a holder the row is drawn from a default state, and connectOutlook() then does
    // nothing.
    const CalendarSyncState state = sync ? sync->state() : CalendarSyncState{};
    const bool connected = state.outlookConnected();
    const bool authorizing = state.outlookStatus == CalendarProviderAuthStatus::authorizing;
    auto *row = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(flowText(s.onboardingCalendarOutlook(), {.variant = VexoTextVariant::body, .weight = VexoTextWeight::medium},
                              frame.widget));
    if (connected) {
        auto *subtitle = flowText(outlookRowSubtitle(s, state),
                                  {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, frame.widget);
        subtitle->setObjectName(QStringLiteral("onboardingCalendarSubtitle"));
        names->addWidget(subtitle);
    }
    row->addLayout(names, 1);
    const QString label = connected     ? s.onboardingCalendarConnected()
                          : authorizing ? s.onboardingCalendarAuthorizing()
                                        : s.onboardingCalendarConnect();
    auto *connectButton = new VexoButton(label, [this] { connectOutlook(); },
                                         {.variant = connected || authorizing ? VexoButtonVariant::inactive
                                                                              : VexoButtonVariant::secondary},
                                         frame.widget);
    connectButton->setObjectName(QStringLiteral("onboardingCalendarConnect"));
    connectButton->setEnabled(!connected && !authorizing);
    row->addWidget(connectButton);
    frame.content->addLayout(row);
    frame.content->addWidget(flowText(s.onboardingCalendarPrivacy(), {.variant = VexoTextVariant::caption,
                                                                       .tone = VexoTextTone::tertiary},
                                      frame.widget));
    VexoDesktopActionGroup::Options actions;
    actions.primaryLabel = connected ? s.onboardingCalendarContinue() : s.onboardingCalendarLater();
    actions.primaryVariant = connected ? VexoButtonVariant::primary : VexoButtonVariant::secondary;
    actions.onPrimary = [this] { pressPrimary(); };
    auto *footer = new VexoDesktopActionGroup(std::move(actions), frame.widget);
    m_primary = footer->primaryButton();
    frame.content->addWidget(footer);
    return frame.widget;
}

void OnboardingStepFlow::connectOutlook()
{
    const std::shared_ptr<CalendarSyncNotifier> sync = calendarSync();
    if (!sync)
        return;
    // The outcome comes back through the holder's state, which the step follows.
    QCoro::Task<void> connecting = sync->connect(CalendarSyncProvider::outlook);
    // Dropping the task does not cancel it: a QCoro coroutine is already running and goes on
    // without its task object.
    Q_UNUSED(connecting);
}

void OnboardingStepFlow::followCalendarSync()
{
    // Reads the holder only if it exists already, so following it does not create one.
    const std::shared_ptr<CalendarSyncNotifier> sync = m_context.providers().exists(calendarSyncProvider)
                                                           ? m_context.providers().read(calendarSyncProvider)
                                                           : nullptr;
    if (!sync)
        return;
    const CalendarSyncState &state = sync->state();
    // Both values are stored before the step is checked. What arrives while another step is on
    // show therefore counts as seen, and later changes are compared with the holder's latest
    // state. Once the holder publishes no message, the same text counts as new again.
    const std::optional<QString> previous = std::exchange(m_calendarMessage, state.lastMessage);
    const CalendarSyncRecoveryKind previousRecovery = std::exchange(m_calendarRecovery, state.recoveryKind);
    if (currentStep() != OnboardingStepKind::calendar)
        return;
    render();
    const std::optional<QString> message = state.lastMessage;
    // Each reaction waits for the turn after the change, so the holder has finished publishing it.
    if (message == CalendarSyncNotifier::kOutlookSelect) {
        // Further changes that carry the same message do not queue another offer.
        if (previous != message)
            QTimer::singleShot(0, this, [this] { selectOutlookCalendars(); });
        return;
    }
    if (message == CalendarSyncNotifier::kCalendarPermission) {
        QTimer::singleShot(0, this, [this, sync] {
            // This branch does not compare with the previous message, so several changes may each
            // queue a call. The first one clears the message before it prompts, and the later ones
            // stop at this check.
            if (sync->state().lastMessage != CalendarSyncNotifier::kCalendarPermission)
                return;
            sync->clearMessage();
            promptCalendarPermission();
        });
        return;
    }
    // A failure is told when its kind changes: going from none to expired shows a toast, while
    // further changes that are still expired stay quiet. Failures of another provider are left
    // out, as this step offers Outlook only.
    if (state.recoveryKind != CalendarSyncRecoveryKind::none && state.recoveryKind != previousRecovery
        && state.recoveryProvider == CalendarSyncProvider::outlook) {
        const S s = windowTexts(this);
        toast(state.recoveryKind == CalendarSyncRecoveryKind::expired  ? s.calendarOutlookExpiredMessage()
              : state.recoveryKind == CalendarSyncRecoveryKind::syncFailed ? s.calendarOutlookSyncFailedMessage()
                                                                           : s.calendarOutlookAuthFailedMessage());
    }
    if (message && message != previous) {
        QTimer::singleShot(0, this, [this, sync] {
            // Reads the message afresh, because it may have been replaced or cleared since the
            // call was queued. While the choice dialog is open nothing is told from here.
            const std::optional<QString> pending = sync->state().lastMessage;
            if (!pending || m_calendarDialogOpen)
                return;
            toast(localizeCalendarSyncMessage(windowTexts(this), *pending));
            sync->clearMessage();
        });
    }
}

QCoro::Task<void> OnboardingStepFlow::selectOutlookCalendars()
{
    const std::shared_ptr<CalendarSyncNotifier> sync = calendarSync();
    // The offer was queued a turn earlier, so it is checked again: the message may be gone, or a
    // dialog may already be open.
    if (m_calendarDialogOpen || !sync || sync->state().lastMessage != CalendarSyncNotifier::kOutlookSelect)
        co_return;
    m_calendarDialogOpen = true;
    // A copy, so the list the user chose from is also the one passed on with the answer, even if
    // the holder's state changes while the dialog is open.
    const QList<ExternalCalendarInfo> offered = sync->state().outlookCalendars;
    const QPointer<OnboardingStepFlow> self(this);
    // Shared between the dialog's callback and this coroutine, so it stays valid whichever ends
    // first. An unset value means the dialog was left without saving; an empty list is a saved
    // answer and goes on to the holder.
    auto chosen = std::make_shared<std::optional<QStringList>>();
    showExternalCalendarSelectionDialog(this, CalendarSyncProvider::outlook, offered, false,
                                        [chosen, self](ExternalCalendarSelectionResult result) {
                                            if (result.action == ExternalCalendarSelectionAction::saved)
                                                *chosen = result.calendarIds;
                                            // Emitted after the result is stored, since the signal
                                            // wakes the coroutine below, which reads it.
                                            if (self)
                                                emit self->calendarSelectionAnswered();
                                        });
    co_await nextSignal(this, &OnboardingStepFlow::calendarSelectionAnswered);
    // self lives in the coroutine's frame, so it can be tested even when the flow is gone; members
    // are used only after the test.
    if (!self)
        co_return;
    m_calendarDialogOpen = false;
    // The message is cleared for a dismissed dialog as well, because it would otherwise remain the
    // holder's pending offer.
    sync->clearMessage();
    if (!*chosen)
        co_return;
    const CalendarSyncActionResult saved = co_await sync->completeOutlookSelection(**chosen, offered);
    if (!self)
        co_return;
    const S s = windowTexts(this);
    if (saved.success) {
        // Shown directly, because toast() uses the warning tone.
        showVexoToast(this, s.onboardingCalendarConnectSuccess(), {.tone = VexoTone::success});
        sync->clearOutlookSelectionSyncing();
    } else {
        toast(localizeCalendarSyncMessage(s, saved.resMessage.value_or(CalendarSyncRepository::kSaveSyncScopeFailed)));
    }
    // The user may have moved on during the save, and another step has no need to be redrawn for
    // it.
    if (currentStep() == OnboardingStepKind::calendar)
        render();
}

// Asks before leaving the app for the system settings. The close control and the later button both
// answer false, and only the confirming button answers true.
void OnboardingStepFlow::promptCalendarPermission()
{
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    const S s = windowTexts(this);
    const QPointer<OnboardingStepFlow> self(this);
    // The dialog belongs to the window and may outlive the flow, hence the guarded pointer. It can
    // also end without a result, so anything other than a boolean true leaves the settings closed.
    auto *route = new VexoDialogRoute(window, true, [self](std::optional<QVariant> result) {
        if (!self || !result || result->typeId() != QMetaType::Bool || !result->toBool())
            return;
        if (const auto permissions = self->m_context.providers().read(desktopPermissionsProvider))
            (void)permissions->openSystemSettings(DesktopPermissionKind::calendar);
    }); // owned by window
    VexoDesktopDialogPanel::Options options;
    options.title = s.onboardingCalendarPermissionTitle();
    options.message = s.onboardingCalendarPermissionMessage();
    options.onClose = route->closer(QVariant(false));
    options.primaryAction = VexoDesktopDialogAction{.label = s.onboardingCalendarOpenSettings(),
                                                    .onPressed = route->closer(QVariant(true)),
                                                    .buttonKey = QStringLiteral("onboarding-calendar-permission-confirm")};
    options.secondaryAction = VexoDesktopDialogAction{.label = s.onboardingCalendarLater(),
                                                      .onPressed = route->closer(QVariant(false)),
                                                      .variant = VexoButtonVariant::ghost,
                                                      .buttonKey = QStringLiteral("onboarding-calendar-permission-later")};
    options.width = VexoDesktopDialogWidth::compact;
    auto *panel = new VexoDesktopDialogPanel(std::move(options), route); // owned by route
    panel->setObjectName(QStringLiteral("onboarding-calendar-permission"));
    panel->setFixedWidth(420);
    route->setPanel(panel);
}

} // namespace vexo
