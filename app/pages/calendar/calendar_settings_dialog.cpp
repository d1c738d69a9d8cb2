/*
 * Shows the calendar settings in a dialog: the external accounts, the first day of the week and,
 * where the locale supports it, the lunar switch. Account rows are drawn from the sync notifier's
 * state; pressing one starts a question or a coroutine on the notifier, whose changes return
 * through followSyncState, which redraws the panel and queues toasts or the Outlook calendar
 * choice. Preference controls write to the preferences holder and are updated in place. Work that
 * may outlast the page holds a shared alive flag, cleared by the destructor, and tests it before
 * using the page again.
 */
#include "pages/calendar/calendar_settings_dialog.h"

#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "common/next_signal.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/calendar/calendar_account_description.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/calendar/calendar_display_preferences.h"
#include "services/calendar/calendar_sync_message.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/core/desktop_permissions.h"
#include "theme/vexo_theme_scope.h"
#include "utils/calendar_lunar_locale.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_account_row.h"
#include "widgets/calendar/calendar_preference_row.h"
#include "widgets/calendar/external_calendar_selection_dialog.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// The small heading over a group: monospace, accent, semibold.
QWidget *calendarSettingsSectionLabel(const QString &text, QWidget *parent)
{
    return new VexoMonoLabel(text, VexoTextTone::accent, VexoTextWeight::semibold, std::nullopt, parent);
}

// A compact question with its own two buttons (or one): true only for the primary button; the
// close button and the barrier decline.
void askCalendarSettingsQuestion(QWidget *context, const QString &title, const QString &message,
                                 const QString &primaryLabel, std::optional<VexoDesktopDialogAction> secondary,
                                 std::optional<double> width, const QString &key, std::function<void(bool)> onResult)
{
    // Without an overlay root no question appears and onResult is not called, so a caller must not
    // depend on getting an answer.
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return;
    // The route may close with no value at all, or with one of another type; both become false, so
    // a caller has just yes or no to handle.
    auto *route = new VexoDialogRoute(window, true, [onResult = std::move(onResult)](std::optional<QVariant> result) {
        if (onResult)
            onResult(result && result->typeId() == QMetaType::Bool && result->toBool());
    }); // owned by window
    // The caller gives the second button its label and look. Its press handler can be set only now
    // that the route exists, and must be set before the panel options copy the action.
    if (secondary)
        secondary->onPressed = route->closer(QVariant(false));
    auto *panel = new VexoDesktopDialogPanel({.title = title,
                                              .message = message,
                                              .onClose = route->closer(QVariant(false)),
                                              .closeLabel = windowTexts(context).calendarClose(),
                                              .primaryAction = VexoDesktopDialogAction{.label = primaryLabel,
                                                                                       .onPressed = route->closer(QVariant(true)),
                                                                                       .buttonKey = key + QStringLiteral("-confirm")},
                                              .secondaryAction = secondary,
                                              .width = VexoDesktopDialogWidth::compact},
                                             route); // owned by route
    // The key names the panel, and with a suffix the primary button: "calendar-permission" gives
    // "calendar-permission-confirm".
    panel->setObjectName(key);
    // A given width replaces the compact one; the permission question asks for 420.
    if (width)
        panel->setFixedWidth(qRound(*width));
    route->setPanel(panel);
}

} // namespace

CalendarSettingsPage::CalendarSettingsPage(ProviderContainer &providers, CalendarSettingsCallbacks callbacks,
                                           std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_callbacks(std::move(callbacks)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("calendar-settings-page"));
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    if (const auto preferences = m_providers.read(calendarDisplayPreferencesProvider)) {
        // The lambda holds a plain pointer to the holder that sends the signal. A shared pointer
        // here would let the holder's own connection keep it alive.
        connect(preferences.get(), &StateHolderBase::changed, this, [this, preferences = preferences.get()] {
            // Values change in place: the control that was pressed is still on the stack.
            if (m_weekStart)
                m_weekStart->setValue(qint64(preferences->state().firstDayOfWeek == 0 ? 0 : 1));
            // Null when the locale offers no lunar row, as buildBody then creates no switch.
            if (m_lunar)
                m_lunar->setOptions({.value = preferences->state().showLunarCalendar,
                                     .label = windowTexts(this).calendarShowLunar()});
        });
    }
    // Another language may add or drop the lunar row.
    if (const auto locale = m_providers.read(localeProvider))
        connect(locale.get(), &StateHolderBase::changed, this, [this] { rebuild(); });
    // May be null. The page then has no accounts section, and start has nothing to ask for.
    m_sync = m_providers.read(calendarSyncProvider);
    if (m_sync) {
        // Taken before connecting, so the first change is compared with the state found at
        // opening. A recovery already present then does not count as new in followSyncState; start
        // shows it instead.
        m_previous = m_sync->state();
        connect(m_sync.get(), &StateHolderBase::changed, this, [this] { followSyncState(); });
    }
    followWindowTexts(this, [this] { rebuild(); });
    rebuild();
    // After the first frame: the rows read "querying" until the accounts are known.
    QTimer::singleShot(0, this, [this] { start(); });
}

CalendarSettingsPage::~CalendarSettingsPage()
{
    *m_alive = false;
    // The flag is lowered first, so a coroutine that resumes because of the cancelled sign-in ends
    // without touching a page that is being destroyed.
    abandonSignIn();
}

// Called when the route closes and again from the destructor, so a second call with nothing left
// to cancel has to be harmless.
void CalendarSettingsPage::abandonSignIn()
{
    // A browser sign-in left running would end on its own much later with no one to show it.
    if (m_sync)
        m_sync->cancelPendingAuthorization();
}

QCoro::Task<void> CalendarSettingsPage::start()
{
    // No rebuild is needed here: without the notifier there are no account rows showing the
    // querying state.
    if (!m_sync) {
        m_loading = false;
        co_return;
    }
    // These copies live in the coroutine frame. After the wait the page may be gone, and its
    // members with it, so the flag must be readable without going through this.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    // A syncing flag left over from earlier would make buildAccountRow show a connected account as
    // syncing and keep its row disabled.
    sync->clearStaleSelectionSyncingFlags();
    co_await sync->reconcile(false);
    if (!*alive)
        co_return;
    // Lowered before the rebuild, because the rows read it to choose between "querying" and their
    // real state.
    m_loading = false;
    rebuild();
    // followSyncState holds recovery toasts back while the page loads, so one that arrived during
    // the reconcile is shown from here.
    maybeShowRecoveryToast();
}

void CalendarSettingsPage::calendarsChanged()
{
    if (m_callbacks.onCalendarsChanged)
        m_callbacks.onCalendarsChanged(false);
}

void CalendarSettingsPage::toastMessage(const QString &message)
{
    // Blank messages are dropped. The rest pass through the localizer, so callers can hand over
    // the notifier's message as it is.
    if (!message.trimmed().isEmpty())
        showVexoToast(this, localizeCalendarSyncMessage(windowTexts(this), message));
}

void CalendarSettingsPage::maybeShowRecoveryToast()
{
    if (!m_sync)
        return;
    const CalendarSyncState &state = m_sync->state();
    // An acknowledged recovery is not shown again, and the system calendar gets no recovery toast.
    if (state.recoveryKind == CalendarSyncRecoveryKind::none || state.recoveryToastAcknowledged
        || !state.recoveryProvider || *state.recoveryProvider == CalendarSyncProvider::system)
        return;
    const S s = windowTexts(this);
    const CalendarSyncProvider provider = *state.recoveryProvider;
    const bool google = provider == CalendarSyncProvider::google;
    // The authorization failure text is the starting value; the expired and syncFailed kinds
    // replace it, and a remaining kind keeps it.
    QString text = google ? s.calendarGoogleAuthFailedMessage() : s.calendarOutlookAuthFailedMessage();
    if (state.recoveryKind == CalendarSyncRecoveryKind::expired)
        text = google ? s.calendarGoogleExpiredMessage() : s.calendarOutlookExpiredMessage();
    else if (state.recoveryKind == CalendarSyncRecoveryKind::syncFailed)
        text = google ? s.calendarGoogleSyncFailedMessage() : s.calendarOutlookSyncFailedMessage();
    // The toast's action may be pressed after the page has closed, so it carries the flag and
    // checks it before starting the recovery.
    const std::shared_ptr<bool> alive = m_alive;
    showVexoToast(this, text,
                  {.tone = VexoTone::warning,
                   .actionLabel = state.recoveryKind == CalendarSyncRecoveryKind::expired ? s.calendarReauthorize()
                                                                                          : s.calendarRetry(),
                   .onAction = [this, alive, provider] {
                       if (*alive)
                           handleRecover(provider);
                   }});
    // Done last because state refers to the notifier's own data, which this call changes. The
    // acknowledgement also keeps followSyncState from taking the same recovery for a new one.
    m_sync->acknowledgeRecoveryToast();
}

// Reacts to each change of the notifier in a fixed order: Outlook calendar choice, permission
// message, new recovery, plain message. The first that applies ends the method, so one change
// leads to one reaction. The reactions are queued with a zero timer and run after the notifier has
// finished sending its signal, when the state may have moved on; they therefore check it again.
void CalendarSettingsPage::followSyncState()
{
    const CalendarSyncState previous = m_previous;
    const CalendarSyncState next = m_sync->state();
    // Stored before anything else runs, so that a further change is compared with this state and
    // not with an older one.
    m_previous = next;
    rebuild();
    const std::optional<QString> &message = next.lastMessage;
    const std::shared_ptr<bool> alive = m_alive;
    if (message == CalendarSyncNotifier::kOutlookSelect) {
        // Just the step into this message opens the dialog. If the notifier publishes another
        // change with the message still set, nothing is opened a second time.
        if (previous.lastMessage != message) {
            QTimer::singleShot(0, this, [this, alive] {
                // Checked when the timer fires, as another account dialog may have opened since it
                // was queued.
                if (*alive && !m_selectionOpen)
                    openSelection(m_sync->state().outlookCalendars, false);
            });
        }
        return;
    }
    // The clearing is queued, so a handleConnect that resumes before it still finds the message
    // and can ask its permission question.
    if (message == CalendarSyncNotifier::kCalendarPermission) {
        // Only the onboarding step asks for the permission; here the message is let go.
        QTimer::singleShot(0, this, [this, alive] {
            if (*alive)
                m_sync->clearMessage();
        });
        return;
    }
    // New means that the kind or the provider differs from the last state. Expired for Google
    // followed by expired for Outlook is new; the same pair published twice is not.
    const bool newRecovery = next.recoveryKind != CalendarSyncRecoveryKind::none && !next.recoveryToastAcknowledged
        && (next.recoveryKind != previous.recoveryKind || next.recoveryProvider != previous.recoveryProvider);
    if (newRecovery) {
        QTimer::singleShot(0, this, [this, alive] {
            // While the accounts are still loading the toast is left to start, which shows it once
            // the rows are known.
            if (*alive && !m_loading)
                maybeShowRecoveryToast();
        });
        return;
    }
    if (message && message != previous.lastMessage) {
        QTimer::singleShot(0, this, [this, alive] {
            // The message may already have been shown and cleared by the method that caused it,
            // which is why it is read again here. With an account dialog open it is left alone.
            if (!*alive || m_selectionOpen || !m_sync->state().lastMessage)
                return;
            toastMessage(*m_sync->state().lastMessage);
            m_sync->clearMessage();
        });
    }
}

// The connect call returns no result to look at, so the outcome is read from the notifier's state.
// The checks go from the most specific outcome to the most general, and each of the first three
// ends the method so that the user is told one thing.
QCoro::Task<void> CalendarSettingsPage::handleConnect(CalendarSyncProvider provider)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    co_await sync->connect(provider);
    if (!*alive)
        co_return;
    const CalendarSyncState &state = sync->state();
    // The sign-in worked but calendars still have to be chosen. followSyncState opens that dialog,
    // and openSelection reports the change after a successful save.
    if (state.lastMessage == CalendarSyncNotifier::kOutlookSelect)
        co_return;
    if (state.lastMessage == CalendarSyncNotifier::kCalendarPermission) {
        // Cleared before the question appears, so the same message is not handled again by a later
        // state change.
        sync->clearMessage();
        promptCalendarAuthorization();
        co_return;
    }
    // A recovery goes before a plain message because its toast offers an action, either a new
    // authorization or a retry.
    if (state.recoveryKind != CalendarSyncRecoveryKind::none && !state.recoveryToastAcknowledged) {
        maybeShowRecoveryToast();
        co_return;
    }
    if (state.lastMessage) {
        toastMessage(*state.lastMessage);
        // Clearing right after showing keeps the toast queued by followSyncState from repeating
        // the message.
        sync->clearMessage();
    }
    // The state is read again after the clearing. One connected account of the three is enough to
    // report a change, whichever provider was just tried.
    const CalendarSyncState &after = sync->state();
    if (after.systemConnected() || after.googleConnected() || after.outlookConnected())
        calendarsChanged();
}

// Asks two questions in a row, the second from the first one's callback. Declining or closing
// either ends the road, and the connect starts after the second is confirmed.
void CalendarSettingsPage::confirmAndConnectGoogle()
{
    const S s = windowTexts(this);
    const std::shared_ptr<bool> alive = m_alive;
    askCalendarSettingsQuestion(
        this, s.calendarGoogleConnectTitle(), s.calendarGoogleConnectMessage(), s.calendarConnectNow(),
        VexoDesktopDialogAction{.label = s.calendarConnectLater(),
                                .variant = VexoButtonVariant::secondary,
                                .buttonKey = QStringLiteral("calendar-google-connect-later")},
        std::nullopt, QStringLiteral("calendar-google-connect"), [this, alive](bool go) {
            if (!*alive || !go)
                return;
            // Fetched again because the window's language may have changed while the first
            // question was open.
            const S texts = windowTexts(this);
            askCalendarSettingsQuestion(this, texts.calendarGoogleExitTitle(), texts.calendarGoogleExitMessage(),
                                        texts.calendarDone(), std::nullopt, std::nullopt,
                                        QStringLiteral("calendar-google-exit"), [this, alive](bool confirmed) {
                                            if (*alive && confirmed)
                                                handleConnect(CalendarSyncProvider::google);
                                        });
        });
}

void CalendarSettingsPage::promptCalendarAuthorization()
{
    const S s = windowTexts(this);
    const std::shared_ptr<bool> alive = m_alive;
    askCalendarSettingsQuestion(this, s.calendarPermissionTitle(), s.calendarPermissionMessage(),
                                s.calendarOpenSystemSettings(),
                                VexoDesktopDialogAction{.label = s.calendarConnectLater(),
                                                        .variant = VexoButtonVariant::ghost,
                                                        .buttonKey = QStringLiteral("calendar-permission-later")},
                                420, QStringLiteral("calendar-permission"), [this, alive](bool open) {
                                    if (!*alive || !open)
                                        return;
                                    // Opening the system settings is the last step here. No
                                    // connect is tried afterwards, so the user has to start it
                                    // again from the page.
                                    if (const auto permissions = m_providers.read(desktopPermissionsProvider))
                                        (void)permissions->openSystemSettings(DesktopPermissionKind::calendar);
                                });
}

QCoro::Task<void> CalendarSettingsPage::openGoogleConnectedDialog()
{
    // This dialog and the Outlook selection wait for the same signal, selectionAnswered. The flag
    // lets one of them be open at a time, so an answer cannot wake the wrong one.
    if (m_selectionOpen || !m_sync)
        co_return;
    m_selectionOpen = true;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    // Shared between the coroutine and the dialog's callback, since either may outlast the other.
    // It starts as dismissed, the answer that leads to no action.
    auto answered = std::make_shared<GoogleCalendarConnectedAction>(GoogleCalendarConnectedAction::dismissed);
    QPointer<CalendarSettingsPage> page(this);
    showGoogleCalendarConnectedDialog(this, sync->state().googleEmail, [answered, page](GoogleCalendarConnectedAction action) {
        *answered = action;
        // The answer is stored before the signal, because the signal is what lets the waiting
        // coroutine go on and read it.
        if (page)
            emit page->selectionAnswered();
    });
    // The wait begins after the dialog call has returned, so it relies on the answer coming later,
    // from the event loop.
    co_await nextSignal(this, &CalendarSettingsPage::selectionAnswered);
    if (!*alive)
        co_return;
    // Lowered before the sync below, as followSyncState holds back plain messages while the flag
    // is up.
    m_selectionOpen = false;
    if (*answered == GoogleCalendarConnectedAction::disconnect) {
        confirmDisconnect(CalendarSyncProvider::google);
        co_return;
    }
    if (*answered != GoogleCalendarConnectedAction::syncNow)
        co_return;
    const CalendarSyncActionResult synced = co_await sync->syncGoogleCalendarNow();
    if (!*alive)
        co_return;
    const S s = windowTexts(this);
    if (synced.success) {
        showVexoToast(this, s.calendarGoogleSyncSuccess());
        // Ends the syncing mark on the Google row, which is disabled for as long as that mark is
        // set.
        sync->clearGoogleSelectionSyncing();
        calendarsChanged();
    } else {
        // If the result carries no message of its own, the general Google sync failure stands in
        // for it; both go through the localizer.
        showVexoToast(this,
                      localizeCalendarSyncMessage(s, synced.resMessage.value_or(CalendarSyncRepository::kGoogleSyncFailed)),
                      {.tone = VexoTone::warning});
    }
}

QCoro::Task<void> CalendarSettingsPage::handleDisconnect(CalendarSyncProvider provider)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    co_await sync->disconnect(provider);
    if (!*alive)
        co_return;
    if (sync->state().lastMessage) {
        toastMessage(*sync->state().lastMessage);
        sync->clearMessage();
    }
    // Reported whatever the outcome, since the disconnect call gives no result that tells success
    // from failure.
    calendarsChanged();
}

// Takes one of two roads. After a failed sync the account is synced again without a new sign-in;
// in the other cases the recovery is cleared and the connect starts over. A Google status of
// expired leads back to the connect questions, while an Outlook status of syncFailed leads
// straight to a sync, even when no recovery kind is set.
QCoro::Task<void> CalendarSettingsPage::handleRecover(CalendarSyncProvider provider)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    const CalendarSyncState &state = sync->state();
    // The system calendar is given idle here, so its road depends on the recovery kind alone.
    const CalendarProviderAuthStatus status =
        provider == CalendarSyncProvider::google ? state.googleStatus
        : provider == CalendarSyncProvider::outlook ? state.outlookStatus
                                                    : CalendarProviderAuthStatus::idle;
    if (state.recoveryKind != CalendarSyncRecoveryKind::syncFailed && status != CalendarProviderAuthStatus::syncFailed) {
        // Must come before the connect: handleConnect looks at the recovery kind afterwards and
        // would take the old recovery for the outcome of the new try.
        sync->clearRecovery();
        if (provider == CalendarSyncProvider::google)
            confirmAndConnectGoogle();
        else
            co_await handleConnect(provider);
        co_return;
    }
    // There is no sync call for the system calendar in this method, so a failed sync of it ends
    // here.
    if (provider == CalendarSyncProvider::system)
        co_return;
    const CalendarSyncActionResult synced = provider == CalendarSyncProvider::google
        ? co_await sync->syncGoogleCalendarNow()
        : co_await sync->syncOutlookCalendarNow();
    // A failure brings no toast from this method. What the notifier publishes about it reaches the
    // user through followSyncState.
    if (!*alive || !synced.success)
        co_return;
    showVexoToast(this, windowTexts(this).calendarGoogleSyncSuccess());
    calendarsChanged();
}

void CalendarSettingsPage::confirmDisconnect(CalendarSyncProvider provider)
{
    const std::shared_ptr<bool> alive = m_alive;
    showVexoConfirmationDialog(this,
                               [provider](const S &s) {
                                   const QString title = provider == CalendarSyncProvider::google
                                       ? s.calendarDisconnectGoogleTitle()
                                       : provider == CalendarSyncProvider::system ? s.calendarDisconnectSystemTitle()
                                                                                  : s.calendarDisconnectOutlookTitle();
                                   return VexoConfirmationTexts{title, s.calendarDisconnectConfirmMessage(),
                                                                s.calendarCancelConnect(), s.calendarCancel()};
                               },
                               {.confirmVariant = VexoButtonVariant::danger, .width = VexoDesktopDialogWidth::compact},
                               [this, alive, provider](std::optional<bool> confirmed) {
                                   // Closing the dialog without an answer gives no value, which
                                   // counts as a no.
                                   if (*alive && confirmed.value_or(false))
                                       handleDisconnect(provider);
                               });
}

// Lets the user pick the Outlook calendars to sync, either to finish a new connection
// (alreadyConnected false) or to change an existing choice. The flag stays raised from the first
// line until the answer is dealt with, over the listing, the dialog and the save, so a second call
// in that time returns at once.
QCoro::Task<void> CalendarSettingsPage::openSelection(QList<ExternalCalendarInfo> calendars, bool alreadyConnected)
{
    if (m_selectionOpen || !m_sync)
        co_return;
    m_selectionOpen = true;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    // Clearing the message matters as much as lowering the flag. followSyncState opens this dialog
    // just on the step into the Outlook selection message, so a message left standing would keep
    // the next request from opening it.
    const auto done = [&] {
        if (*alive) {
            m_selectionOpen = false;
            sync->clearMessage();
        }
    };
    // A list handed in is used as it is. Otherwise the notifier's list serves if it has entries
    // and the account is already connected; in the other cases the calendars are asked for. With
    // three known calendars, a connected account shows them at once, while a new connection asks
    // first and falls back on the three if no list comes.
    if (calendars.isEmpty()) {
        calendars = sync->state().outlookCalendars;
        if (calendars.isEmpty() || !alreadyConnected) {
            const auto listed = co_await sync->refreshExternalCalendars(CalendarSyncProvider::outlook);
            if (!*alive)
                co_return;
            if (listed)
                calendars = *listed;
        }
    }
    // Empty until the dialog answers, and shared because the callback may run after the coroutine
    // has ended.
    auto answered = std::make_shared<std::optional<ExternalCalendarSelectionResult>>();
    QPointer<CalendarSettingsPage> page(this);
    showExternalCalendarSelectionDialog(this, CalendarSyncProvider::outlook, calendars, alreadyConnected,
                                        [answered, page](ExternalCalendarSelectionResult result) {
                                            *answered = std::move(result);
                                            if (page)
                                                emit page->selectionAnswered();
                                        });
    co_await nextSignal(this, &CalendarSettingsPage::selectionAnswered);
    if (!*alive || !*answered)
        co_return;
    const ExternalCalendarSelectionResult result = **answered;
    if (result.action == ExternalCalendarSelectionAction::disconnect) {
        // Ends this dialog's hold before the confirmation opens, so that a declined disconnect
        // leaves the row usable.
        done();
        confirmDisconnect();
        co_return;
    }
    // Closing without saving changes nothing in the selection; the flag and the message are still
    // reset so that the dialog can be opened again.
    if (result.action != ExternalCalendarSelectionAction::saved) {
        done();
        co_return;
    }
    // The flag is still raised during the save, so followSyncState does not show the notifier's
    // plain messages; the outcome is told below from the returned result.
    const CalendarSyncActionResult saved
        = co_await sync->completeExternalCalendarSelection(CalendarSyncProvider::outlook, result.calendarIds, calendars);
    if (!*alive)
        co_return;
    done();
    const S s = windowTexts(this);
    if (saved.success) {
        showVexoToast(this, alreadyConnected ? s.calendarSaveSuccess() : s.calendarConnectSuccess());
        // Ends the syncing mark, which would keep the Outlook row disabled, before the calendar is
        // told to update.
        sync->clearOutlookSelectionSyncing();
        calendarsChanged();
    } else {
        toastMessage(saved.resMessage.value_or(CalendarSyncRepository::kSaveSyncScopeFailed));
    }
}

// Replaces the whole panel instead of changing its parts, which suits a new language as well as a
// new account state. Preference changes do not come this way; the constructor's handler sets those
// controls directly.
void CalendarSettingsPage::rebuild()
{
    const S s = windowTexts(this);
    if (m_panel) {
        // Deferred: a control of the old panel may be the one that asked for this.
        m_panel->hide();
        m_panel->deleteLater();
    }
    // The old controls still exist until the deferred deletion but belong to a hidden panel.
    // Nulling the pointers keeps the preferences handler away from them until buildBody sets new
    // ones.
    m_weekStart = nullptr;
    m_lunar = nullptr;
    const auto close = [this] {
        if (m_close)
            m_close();
    };
    m_panel = new VexoDesktopDialogPanel(
        {.title = s.calendarSettingsTitle(),
         .message = s.calendarSettingsDescription(),
         .onClose = close,
         .closeLabel = s.calendarSettingsClose(),
         .body = buildBody(this),
         .primaryAction = VexoDesktopDialogAction{.label = s.calendarDone(),
                                                  .onPressed = close,
                                                  .buttonKey = QStringLiteral("calendar-settings-done")},
         .width = VexoDesktopDialogWidth::standard},
        this);
    m_panel->setObjectName(QStringLiteral("calendar-settings-panel"));
    // The old panel is still in the layout at this point, but a hidden widget takes no room there,
    // and Qt removes it from the layout when it is deleted.
    layout()->addWidget(m_panel);
}

QWidget *CalendarSettingsPage::buildBody(QWidget *parent)
{
    const S s = windowTexts(parent);
    const auto space = vexoSpace(parent);
    const auto preferences = m_providers.read(calendarDisplayPreferencesProvider);
    // Without the preferences holder the controls still appear, showing the default values; the
    // choose methods then return without saving.
    const CalendarDisplayPreferences values = preferences ? preferences->state() : CalendarDisplayPreferences{};
    const auto locale = m_providers.read(localeProvider);
    const bool lunarOffered = locale && calendarLocaleTagSupportsLunarDisplay(locale->state());

    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body); // owned by the body
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(space.stackRelated()));
    // The former row goes away with the old panel. buildAccountRow sets the pointer again if
    // Outlook is among the offered providers.
    m_outlookRow = nullptr;
    if (m_sync) {
        column->addWidget(calendarSettingsSectionLabel(s.calendarAccounts(), body));
        auto *accounts = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins()}, body);
        auto *accountRows = new QWidget(accounts);
        auto *accountColumn = new QVBoxLayout(accountRows); // owned by accountRows
        accountColumn->setContentsMargins(0, 0, 0, 0);
        accountColumn->setSpacing(0);
        const QList<CalendarSyncProvider> offered = supportedCalendarSyncProviders();
        for (qsizetype i = 0; i < offered.size(); ++i) {
            // Dividers go between rows, not before the first: three providers give two dividers.
            if (i > 0)
                accountColumn->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, accountRows));
            accountColumn->addWidget(buildAccountRow(offered.at(i), accountRows));
        }
        accounts->setChild(accountRows);
        column->addWidget(accounts);
        column->addSpacing(rounded(space.stackRelated()));
    }
    column->addWidget(calendarSettingsSectionLabel(s.calendarDisplayPrefs(), body));

    auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins()}, body);
    auto *rows = new QWidget(surface);
    auto *rowColumn = new QVBoxLayout(rows); // owned by rows
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);

    // The control knows two values, 0 for Sunday and 1 for Monday, and a stored value other than 0
    // shows as Monday. This differs from CalendarPage::firstWeekday, where Sunday is 7.
    m_weekStart = new VexoSegmentedControl(
        {{qint64(0), s.calendarWeekdaySun()}, {qint64(1), s.calendarWeekdayMon()}},
        qint64(values.firstDayOfWeek == 0 ? 0 : 1), VexoSegmentedSize::compact,
        [this](const QVariant &value) { chooseFirstDayOfWeek(value.toLongLong()); }, nullptr);
    m_weekStart->setObjectName(QStringLiteral("calendar-settings-week-start"));
    // The fourth argument is true exactly when the lunar row follows this one.
    rowColumn->addWidget(
        new CalendarPreferenceRow(s.calendarWeekStartsOn(), s.calendarWeekStartsOnDesc(), m_weekStart, lunarOffered, rows));
    if (lunarOffered) {
        m_lunar = new VexoSwitch({.value = values.showLunarCalendar, .label = s.calendarShowLunar()},
                                 [this](bool flag) { chooseShowLunar(flag); }, nullptr);
        m_lunar->setObjectName(QStringLiteral("calendar-settings-lunar-toggle"));
        rowColumn->addWidget(new CalendarPreferenceRow(s.calendarShowLunar(), s.calendarShowLunarDesc(), m_lunar, false, rows));
    }
    surface->setChild(rows);
    column->addWidget(surface);
    return body;
}

// Turns the state of one provider into a row. The branches are tried in order: loading, error,
// connected Google or Outlook, connected system calendar, not connected. An account that is
// connected but has an error caption therefore gets the error row. m_sync must not be null here;
// buildBody calls this just when it is set.
QWidget *CalendarSettingsPage::buildAccountRow(CalendarSyncProvider provider, QWidget *parent)
{
    const S s = windowTexts(parent);
    const CalendarSyncState &state = m_sync->state();
    const bool google = provider == CalendarSyncProvider::google;
    const bool outlook = provider == CalendarSyncProvider::outlook;
    const CalendarProviderAuthStatus status = google ? state.googleStatus : outlook ? state.outlookStatus : state.systemStatus;
    const QList<ExternalCalendarInfo> &calendars = google ? state.googleCalendars : state.outlookCalendars;
    // The reference above falls back to the Outlook list for the system calendar, so that provider
    // is given 0 here and the list is not counted for it.
    const qsizetype selected = provider == CalendarSyncProvider::system
        ? 0
        : std::count_if(calendars.begin(), calendars.end(), [](const ExternalCalendarInfo &calendar) { return calendar.selected; });
    // Google counts as connected with the status authorized alone, while Outlook also does after a
    // failed sync.
    const bool connected = google  ? state.googleConnected() && status == CalendarProviderAuthStatus::authorized
                           : outlook ? state.outlookConnected()
                                           && (status == CalendarProviderAuthStatus::authorized
                                               || status == CalendarProviderAuthStatus::syncFailed)
                                     : state.systemConnected();
    const bool authorising = status == CalendarProviderAuthStatus::authorizing;
    const bool disconnecting = google ? state.googleDisconnecting : outlook ? state.outlookDisconnecting : state.systemDisconnecting;
    const bool syncing = google ? state.googleSyncingSelection : outlook && state.outlookSyncingSelection;

    const QString caption = calendarAccountStatusCaption(s, status);
    QString description;
    if (provider == CalendarSyncProvider::system) {
        description = !state.systemConnected() ? s.calendarSystemDisconnected() : s.calendarSystemConnected();
    } else {
        description = calendarAccountDescription(
            s, {.connectedText = google ? s.calendarGoogleAuthorized() : s.calendarMicrosoftAccount(),
                .idleText = google ? s.calendarStatusDisconnected() : s.calendarMicrosoftAccount(),
                .email = google ? state.googleEmail : state.outlookEmail,
                .selectedCount = selected,
                .status = status});
    }

    CalendarAccountRow::Options row{
        .iconAsset = google    ? QStringLiteral("assets/icons/vexo/brand-google-calendar.svg")
                     : outlook ? QStringLiteral("assets/icons/vexo/brand-outlook.svg")
                               : QStringLiteral("assets/icons/vexo/brand-icloud-calendar.svg"),
        .title = google ? s.calendarGoogleCalendar() : outlook ? s.calendarOutlookExchange() : s.calendarSystemCalendar(),
        .description = description};
    const std::shared_ptr<bool> alive = m_alive;
    // Before the accounts are known no state can be trusted, so each row is disabled and gets no
    // press handler.
    if (m_loading) {
        row.actionLabel = s.calendarQuerying();
        row.actionTone = VexoTextTone::disabled;
        row.enabled = false;
    } else if (!caption.isEmpty()) {
        row.error = true;
        // Matches what handleRecover does: an expired account is authorized again, another error
        // is tried again.
        row.actionLabel = status == CalendarProviderAuthStatus::expired ? s.calendarReauthorize() : s.calendarRetry();
        row.enabled = !disconnecting;
        if (!disconnecting)
            row.onPressed = [this, alive, provider] {
                if (*alive)
                    handleRecover(provider);
            };
    } else if (connected && provider != CalendarSyncProvider::system) {
        // Disconnecting goes before syncing, so a row in both states reads as disconnecting.
        // Either one disables the row and removes its chevron.
        row.statusText = disconnecting ? s.calendarDisconnecting() : syncing ? s.calendarSyncing() : s.calendarConnected();
        row.enabled = !disconnecting && !syncing;
        row.chevron = row.enabled;
        // The press looks up the calendars at that moment, not when the row was built, so the
        // dialog gets the current list.
        row.onPressed = [this, alive, google] {
            if (!*alive)
                return;
            if (google)
                openGoogleConnectedDialog();
            else
                openSelection(m_sync->state().outlookCalendars, true);
        };
    } else if (connected) {
        // The connected system calendar has no dialog of its own: the row itself disconnects,
        // without a question first. While that runs the label says so, and the "connected" text
        // and the press handler are left out.
        row.actionLabel = disconnecting ? s.calendarDisconnecting() : s.calendarDisconnect();
        if (!disconnecting)
            row.statusText = s.calendarConnected();
        row.actionTone = disconnecting ? VexoTextTone::disabled : VexoTextTone::success;
        if (!disconnecting)
            row.onPressed = [this, alive] {
                if (*alive)
                    handleDisconnect(CalendarSyncProvider::system);
            };
    } else {
        row.actionLabel = authorising ? s.calendarConnecting() : s.calendarConnect();
        row.actionTone = authorising ? VexoTextTone::disabled : VexoTextTone::accent;
        // A running sign-in or disconnect disables the row, so a second connect cannot be started
        // from it.
        row.enabled = !authorising && !disconnecting;
        if (!authorising && provider != CalendarSyncProvider::system)
            row.onPressed = [this, alive, google] {
                if (!*alive)
                    return;
                if (google)
                    confirmAndConnectGoogle();
                else
                    handleConnect(CalendarSyncProvider::outlook);
            };
    }
    auto *accountRow = new CalendarAccountRow(row, parent);
    // The name ends in the provider's key word, which gives each account row a name of its own.
    accountRow->setObjectName(QStringLiteral("calendar-settings-") + calendarSyncProviderKeyWord(provider));
    if (outlook)
        m_outlookRow = accountRow;
    return accountRow;
}

// Saves the choice through the preferences holder. The control is not set here: the holder's
// changed signal does that in the constructor's handler, without a rebuild that would remove the
// control being pressed.
QCoro::Task<void> CalendarSettingsPage::chooseFirstDayOfWeek(qint64 value)
{
    const auto preferences = m_providers.read(calendarDisplayPreferencesProvider);
    if (!preferences)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> error = co_await preferences->setFirstDayOfWeek(value);
    if (!*alive)
        co_return;
    reportSaveFailure(error);
    // Called after a failed save too, because the choice stays on screen and the calendar should
    // agree with it.
    if (m_callbacks.onPreferencesChanged)
        m_callbacks.onPreferencesChanged(false);
}

// Works like chooseFirstDayOfWeek: the frame holds the preferences and the alive flag over the
// wait, and the callback follows whether or not the save failed.
QCoro::Task<void> CalendarSettingsPage::chooseShowLunar(bool flag)
{
    const auto preferences = m_providers.read(calendarDisplayPreferencesProvider);
    if (!preferences)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> error = co_await preferences->setShowLunarCalendar(flag);
    if (!*alive)
        co_return;
    reportSaveFailure(error);
    if (m_callbacks.onPreferencesChanged)
        m_callbacks.onPreferencesChanged(false);
}

void CalendarSettingsPage::reportSaveFailure(const std::optional<QString> &error)
{
    // The choice stays on screen for now; the next load brings back what the server holds.
    if (error && !error->trimmed().isEmpty())
        showVexoToast(this, *error, {.tone = VexoTone::warning});
}

// The builder and the page keep a reference to providers, so the container has to outlive the
// dialog. The callbacks are copied.
VexoDialogRoute *showCalendarSettingsDialog(QWidget *context, ProviderContainer &providers,
                                            CalendarSettingsCallbacks callbacks)
{
    return showVexoDialog(
        context,
        [&providers, callbacks](VexoDialogRoute *route) -> QWidget * {
            // The page's close function may be called when the route is already gone; the guarded
            // pointer makes that call do nothing.
            QPointer<VexoDialogRoute> guard(route);
            auto *page = new CalendarSettingsPage(providers, callbacks, [guard] {
                if (guard)
                    guard->close();
            }, route);
            // However it closes: done, the close button or the barrier.
            QObject::connect(route, &VexoDialogRoute::closed, page, &CalendarSettingsPage::abandonSignIn);
            return page;
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard, .maxHeightFactor = 0.85});
}

} // namespace vexo
