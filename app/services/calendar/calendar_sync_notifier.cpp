/*
 * Holds the connection state of the external calendars and publishes each change of it. A method
 * copies m_state, edits the copy and hands it to setState, which stores it and signals. Reconcile
 * passes rebuild the Outlook part from the server's answers, while the connect and disconnect
 * flows change it on request. These are coroutines, so the object can be destroyed or the state
 * replaced during a wait: they keep their own copy of the alive flag, test it before touching
 * members again, and mostly start afresh from m_state.
 */
#include "services/calendar/calendar_sync_notifier.h"

#include "common/next_signal.h"
#include "common/preference_store.h"
#include "services/calendar/calendar_sync_prefs.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/calendar/desktop_outlook_calendar_oauth_service.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QMetaMethod>

#include <algorithm>

namespace vexo {

namespace {

// The statuses that outrank the server's connected flag in applyConnectionItem.
bool isAuthorisationProblem(CalendarProviderAuthStatus status)
{
    return status == CalendarProviderAuthStatus::failed || status == CalendarProviderAuthStatus::expired
        || status == CalendarProviderAuthStatus::syncFailed;
}

// How a failed sign-in ended: from the server's settled result when there is one, else from the
// words of the message.
CalendarProviderAuthStatus failureStatusOf(const CalendarSyncActionResult &result)
{
    // A map that is neither expired nor failed settles nothing, and the message text below
    // decides.
    if (result.resContent.isMap()) {
        const CalendarOAuthResult settled = CalendarOAuthResult::fromJson(result.resContent.toMap());
        if (settled.isExpired())
            return CalendarProviderAuthStatus::expired;
        if (settled.isFailed())
            return CalendarProviderAuthStatus::failed;
    }
    // Lower-casing lets "Token Expired" match "expired". A missing message becomes an empty
    // string, matches neither word and so counts as failed.
    const QString message = result.resMessage.value_or(QString()).toLower();
    return message.contains(QStringLiteral("过期")) || message.contains(QLatin1String("expired"))
        ? CalendarProviderAuthStatus::expired
        : CalendarProviderAuthStatus::failed;
}

} // namespace

// connect starts a sign-in for Outlook only: a Google request is answered with a message, and a
// system request does nothing.
QList<CalendarSyncProvider> supportedCalendarSyncProviders() { return {CalendarSyncProvider::outlook}; }

// Calendars with a missing or blank address are skipped, and the address found is returned
// trimmed. No value means that callers keep the address they already have.
std::optional<QString> calendarFirstAccountEmail(const QList<ExternalCalendarInfo> &calendars)
{
    for (const ExternalCalendarInfo &calendar : calendars) {
        const QString email = calendar.accountEmail.value_or(QString()).trimmed();
        if (!email.isEmpty())
            return email;
    }
    return std::nullopt;
}

// An error on a calendar that is not selected does not count, and an empty list has no error.
bool calendarsHaveSyncError(const QList<ExternalCalendarInfo> &calendars)
{
    return std::any_of(calendars.begin(), calendars.end(),
                       [](const ExternalCalendarInfo &calendar) { return calendar.selected && calendar.hasSyncError(); });
}

CalendarSyncNotifier::CalendarSyncNotifier(Deps deps, QObject *parent) : StateHolderBase(parent), m_deps(std::move(deps))
{
    // Without a repository there is no Google service, hence the null tests before each cancel.
    if (m_deps.repository)
        m_google = std::make_unique<DesktopGoogleCalendarAuthService>(*m_deps.repository);
    // The foreground state is a QGuiApplication signal, found by name so this stays free of GUI code.
    if (QObject *app = QCoreApplication::instance()) {
        const int signal = app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
        const int slot = metaObject()->indexOfSlot("onAppLifecycleChanged(Qt::ApplicationState)");
        // An index is -1 when the signature is not found, as under a plain QCoreApplication, and
        // then nothing is connected. The names are matched as text at run time, so renaming the
        // slot would drop the connection without a compile error.
        if (signal >= 0 && slot >= 0)
            QObject::connect(app, app->metaObject()->method(signal), this, metaObject()->method(slot));
    }
    // Right after the first reader has the initial state: the user's connections, synced.
    QMetaObject::invokeMethod(this, [this] { reconcile(true); }, Qt::QueuedConnection);
}

// The alive flag is lowered before the cancels, so a coroutine that one of them resumes finds it
// false and returns without using members.
CalendarSyncNotifier::~CalendarSyncNotifier()
{
    *m_alive = false;
    if (m_google)
        m_google->cancel();
    if (m_outlook)
        m_outlook->cancel();
}

// The state is stored before the signal, so a listener reads the new one. The signal is sent even
// when nothing differs, which is why the small clear methods test first.
void CalendarSyncNotifier::setState(CalendarSyncState next)
{
    m_state = std::move(next);
    emit changed();
}

// The session is asked for again at each call. A missing source, no session and an id that is
// blank after trimming all give no user.
std::optional<QString> CalendarSyncNotifier::userId() const
{
    const std::optional<UserSession> session = m_deps.session ? m_deps.session() : std::nullopt;
    const QString id = session ? session->userId.trimmed() : QString();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// The three switches are written together under the current user. With no user or no store,
// nothing is written.
void CalendarSyncNotifier::persist(const CalendarSyncState &state, const std::optional<QString> &systemCalendarsJson)
{
    const std::optional<QString> user = userId();
    if (user && m_deps.prefs)
        CalendarSyncPrefs::write(*m_deps.prefs, *user, state.systemEnabled, state.googleEnabled, state.outlookEnabled,
                                 systemCalendarsJson);
}

// Only a successful answer whose content is the boolean true counts as connected; a failed request
// reads as not connected. No member is used after the wait, so the alive flag is not needed here.
QCoro::Task<bool> CalendarSyncNotifier::outlookConnectedOnServer()
{
    const CalendarSyncActionResult status
        = co_await m_deps.repository->manageExternalCalendar(CalendarSyncRepository::kManageStatus);
    co_return status.success && status.resContent.isBool() && status.resContent.toBool();
}

// Runs one pass at a time. A call made during a pass waits for that pass to end and starts none of
// its own.
QCoro::Task<void> CalendarSyncNotifier::reconcile(bool includeSync)
{
    // Raised before the test for a running pass, so that a pass which has not yet reached its sync
    // step can take up this request too.
    if (includeSync)
        m_includeSync = true;
    if (m_reconciling) {
        co_await nextSignal(this, &CalendarSyncNotifier::reconcileEnded);
        co_return;
    }
    m_reconciling = true;
    const std::shared_ptr<bool> alive = m_alive;
    co_await runReconcilePass();
    if (!*alive)
        co_return;
    // Both flags are reset before the signal, so that a waiter or listener it wakes can start a
    // new pass at once.
    m_reconciling = false;
    m_includeSync = false;
    emit reconcileEnded();
}

// Collects everything in one copy of the state across several waits and publishes it once at the
// end, so listeners see no half-built result.
QCoro::Task<void> CalendarSyncNotifier::runReconcilePass()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> user = userId();
    // The migration has to precede the reads of the switches below, or old values would be missed
    // in this pass.
    if (user && m_deps.prefs)
        CalendarSyncPrefs::migrateLegacyIfNeeded(*m_deps.prefs, *user);
    // Taken once, before the first wait. A pass that begins during a sign-in leaves the Outlook
    // status and message to that sign-in.
    const bool outlookAuthorising = m_state.outlookStatus == CalendarProviderAuthStatus::authorizing && m_outlookInFlight;
    CalendarSyncState next = m_state;
    // Without a user or a store all three switches are off, whatever the state held before.
    next.systemEnabled = user && m_deps.prefs && CalendarSyncPrefs::systemEnabled(*m_deps.prefs, *user);
    next.googleEnabled = user && m_deps.prefs && CalendarSyncPrefs::googleEnabled(*m_deps.prefs, *user);
    next.outlookEnabled = user && m_deps.prefs && CalendarSyncPrefs::outlookEnabled(*m_deps.prefs, *user);
    if (!outlookAuthorising)
        next.lastMessage.reset();

    const bool connected = co_await outlookConnectedOnServer();
    if (!*alive)
        co_return;
    if (outlookAuthorising) {
        if (connected) {
            m_outlookInFlight->nudge();
            next.outlookPermission = true;
        }
    } else {
        // The server's answer replaces the stored Outlook switch read above. With a stored true
        // and an answer of not connected, the switch becomes false, the status idle, and the
        // address and calendars are emptied; persist then stores the false.
        next.outlookPermission = connected;
        next.outlookEnabled = connected;
        next.outlookStatus = connected ? CalendarProviderAuthStatus::authorized : CalendarProviderAuthStatus::idle;
        if (!connected) {
            next.outlookEmail.reset();
            next.outlookCalendars.clear();
        } else {
            const std::optional<QList<ExternalCalendarInfo>> listed = co_await m_deps.repository->listExternalCalendars(kOutlookWord);
            if (!*alive)
                co_return;
            // No list is treated as an empty one. It holds no address, so the one already in the
            // state stays.
            next.outlookCalendars = listed.value_or(QList<ExternalCalendarInfo>{});
            if (const auto email = calendarFirstAccountEmail(next.outlookCalendars))
                next.outlookEmail = email;
            // Read from the member at this point and not passed in, so that a request which
            // arrived during the waits above still counts.
            if (m_includeSync) {
                const CalendarSyncActionResult synced = co_await m_deps.repository->syncExternalCalendar();
                if (!*alive)
                    co_return;
                // The list is read again because the sync can change what it reports. If the
                // second read gives nothing, the first list stays and is the one tested for errors
                // below.
                const std::optional<QList<ExternalCalendarInfo>> again
                    = co_await m_deps.repository->listExternalCalendars(kOutlookWord);
                if (!*alive)
                    co_return;
                if (again) {
                    next.outlookCalendars = *again;
                    if (const auto email = calendarFirstAccountEmail(*again))
                        next.outlookEmail = email;
                }
                // The sync can also fail for one selected calendar while the call itself succeeds.
                // Either case sets the status to syncFailed and asks for recovery, but the
                // permission stays, as the account is still connected.
                if (!synced.success || calendarsHaveSyncError(next.outlookCalendars)) {
                    next.outlookStatus = CalendarProviderAuthStatus::syncFailed;
                    next = next.withRecovery(CalendarSyncRecoveryKind::syncFailed, CalendarSyncProvider::outlook);
                }
            }
        }
    }
    // Applied last, so an Outlook item in the snapshot overrides the status worked out above.
    // Without a snapshot that status stands.
    const std::optional<CalendarConnectionsSnapshot> snapshot = co_await m_deps.repository->fetchCalendarConnections();
    if (!*alive)
        co_return;
    if (snapshot && !outlookAuthorising)
        next = applyConnectionItem(next, snapshot->byProvider(kOutlookWord));
    // Set even when the requests brought nothing, so that readers are not left waiting for a first
    // result.
    next.ready = true;
    // What a sign-in started meanwhile published stays.
    if (m_state.outlookStatus == CalendarProviderAuthStatus::authorizing && m_outlookInFlight) {
        // The copy dates from before the waits and would put back the older status. connectOutlook
        // relies on the authorizing status to refuse a second sign-in.
        next.outlookStatus = m_state.outlookStatus;
        next.lastMessage = m_state.lastMessage;
    }
    persist(next);
    setState(next);
}

// Lays the server's Outlook item over a state and returns the result without publishing it. A
// missing item, or one that is still authorizing, changes nothing.
CalendarSyncState CalendarSyncNotifier::applyConnectionItem(CalendarSyncState state,
                                                            const std::optional<CalendarConnectionItem> &item)
{
    if (!item || item->uiStatus() == CalendarProviderAuthStatus::authorizing)
        return state;
    const CalendarProviderAuthStatus status = item->uiStatus();
    // Stays empty for a status that needs no action from the user, which further down leads to
    // clearing an earlier Outlook recovery.
    std::optional<CalendarSyncRecoveryKind> recovery;
    if (status == CalendarProviderAuthStatus::expired)
        recovery = CalendarSyncRecoveryKind::expired;
    else if (status == CalendarProviderAuthStatus::syncFailed)
        recovery = CalendarSyncRecoveryKind::syncFailed;
    else if (status == CalendarProviderAuthStatus::failed)
        recovery = CalendarSyncRecoveryKind::authFailed;
    // A problem outranks the connection: an item that is connected but expired gives expired, not
    // authorized.
    state.outlookStatus = isAuthorisationProblem(status)
        ? status
        : (item->connected ? CalendarProviderAuthStatus::authorized : CalendarProviderAuthStatus::idle);
    // A failed sync keeps the permission even when the item is not connected. An expired or failed
    // item keeps it only while connected.
    state.outlookPermission = item->connected || state.outlookStatus == CalendarProviderAuthStatus::authorized
        || state.outlookStatus == CalendarProviderAuthStatus::syncFailed;
    // The switch is only ever raised here; for an item that is not connected it keeps the value it
    // came with.
    if (item->connected)
        state.outlookEnabled = true;
    const QString email = item->accountEmail.value_or(QString()).trimmed();
    if (!email.isEmpty())
        state.outlookEmail = email;
    if (recovery)
        return state.withRecovery(*recovery, CalendarSyncProvider::outlook);
    // A recovery that belongs to another provider is left alone.
    if (state.recoveryProvider == CalendarSyncProvider::outlook)
        return state.withoutRecovery();
    return state;
}

QCoro::Task<void> CalendarSyncNotifier::connect(CalendarSyncProvider provider)
{
    switch (provider) {
    case CalendarSyncProvider::outlook:
        co_await connectOutlook();
        break;
    case CalendarSyncProvider::google: {
        CalendarSyncState next = m_state;
        next.lastMessage = kGoogleUnsupported;
        setState(next);
        break;
    }
    case CalendarSyncProvider::system:
        break;
    }
}

QCoro::Task<void> CalendarSyncNotifier::connectOutlook()
{
    // The status is set to authorizing before the first wait, so a second call made meanwhile ends
    // here.
    if (m_state.outlookStatus == CalendarProviderAuthStatus::authorizing)
        co_return;
    CalendarSyncState next = m_state.withoutRecovery();
    next.outlookStatus = CalendarProviderAuthStatus::authorizing;
    next.lastMessage.reset();
    setState(next);

    const std::shared_ptr<bool> alive = m_alive;
    m_outlook = std::make_unique<DesktopOutlookCalendarOAuthService>(*m_deps.repository, m_deps.launcher,
                                                                     m_deps.schemeTemplate, m_deps.clock);
    // A plain pointer into the object m_outlook owns. App state changes, callback addresses and
    // cancels reach the sign-in through it, and while it is null they are dropped.
    m_outlookInFlight = m_outlook.get();
    const CalendarSyncActionResult result = co_await m_outlook->authorize();
    if (!*alive)
        co_return;
    m_outlookInFlight = nullptr;
    std::optional<QString> email;
    if (result.success && result.resContent.isMap())
        email = CalendarOAuthResult::fromJson(result.resContent.toMap()).email;
    // A sign-in that reports failure may still have gone through on the server, so the server is
    // asked. If it says connected, the flow goes on to the calendar list as after a success.
    if (!result.success) {
        const bool connected = co_await outlookConnectedOnServer();
        if (!*alive)
            co_return;
        if (!connected) {
            CalendarSyncState failed = m_state;
            failed.lastMessage.reset();
            if (result.resMessage == CalendarSyncRepository::kSessionExpired) {
                // The app's own session is gone: that is no Outlook authorisation to renew.
                failed.outlookStatus = CalendarProviderAuthStatus::idle;
                failed.lastMessage = CalendarSyncRepository::kSessionExpired;
                setState(failed);
                co_return;
            }
            failed.outlookStatus = failureStatusOf(result);
            // An expired status asks for the expired recovery, and anything else failureStatusOf
            // gives asks for authFailed.
            setState(failed.withRecovery(failed.outlookStatus == CalendarProviderAuthStatus::expired
                                             ? CalendarSyncRecoveryKind::expired
                                             : CalendarSyncRecoveryKind::authFailed,
                                         CalendarSyncProvider::outlook));
            co_return;
        }
    }
    co_await openOutlookSelectionAfterAuth(email);
}

// Follows a sign-in the server accepted and ends in one of three ways: no list could be read, the
// account has no calendars, or there are calendars to choose from.
QCoro::Task<void> CalendarSyncNotifier::openOutlookSelectionAfterAuth(std::optional<QString> email)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (email && !email->trimmed().isEmpty()) {
        CalendarSyncState withEmail = m_state;
        withEmail.outlookEmail = email->trimmed();
        setState(withEmail);
    }
    const std::optional<QList<ExternalCalendarInfo>> listed = co_await m_deps.repository->listExternalCalendars(kOutlookWord);
    if (!*alive)
        co_return;
    CalendarSyncState next = m_state;
    // The account is connected even though its calendars are unknown, so it is stored as enabled
    // and the message asks for a refresh.
    if (!listed) {
        next.outlookEnabled = true;
        next.outlookPermission = true;
        next.outlookStatus = CalendarProviderAuthStatus::authorized;
        next.lastMessage = kAuthSuccessRefresh;
        persist(next);
        setState(next);
        co_return;
    }
    // An account without calendars is of no use here, so it is unbound again and the status
    // returns to idle.
    if (listed->isEmpty()) {
        co_await m_deps.repository->manageExternalCalendar(CalendarSyncRepository::kManageUnbind);
        if (!*alive)
            co_return;
        next = m_state;
        next.outlookStatus = CalendarProviderAuthStatus::idle;
        next.outlookEmail.reset();
        next.lastMessage = kOutlookNoCalendars;
        setState(next);
        co_return;
    }
    // Here outlookEnabled keeps its value and nothing is stored; the message asks the user to
    // select calendars.
    next.outlookPermission = true;
    next.outlookStatus = CalendarProviderAuthStatus::authorized;
    next.outlookCalendars = *listed;
    // An address found in the list replaces the one the sign-in gave.
    if (const auto found = calendarFirstAccountEmail(*listed))
        next.outlookEmail = found;
    next.lastMessage = kOutlookSelect;
    setState(next);
}

QCoro::Task<void> CalendarSyncNotifier::disconnect(CalendarSyncProvider provider)
{
    switch (provider) {
    case CalendarSyncProvider::outlook:
        co_await disconnectOutlook();
        break;
    case CalendarSyncProvider::google:
        co_await disconnectGoogle();
        break;
    case CalendarSyncProvider::system:
        co_await disconnectSystem();
        break;
    }
}

QCoro::Task<void> CalendarSyncNotifier::disconnectGoogle()
{
    // The flag is the guard against a second request. It is set before the wait and lowered on
    // both outcomes, otherwise no further disconnect could start.
    if (m_state.googleDisconnecting)
        co_return;
    // A sign-in still under way is stopped before the account is unbound.
    if (m_google)
        m_google->cancel();
    CalendarSyncState busy = m_state;
    busy.googleDisconnecting = true;
    busy.lastMessage.reset();
    setState(busy);
    const std::shared_ptr<bool> alive = m_alive;
    const CalendarSyncActionResult result
        = co_await m_deps.repository->manageGoogleCalendar(CalendarSyncRepository::kManageUnbind);
    if (!*alive)
        co_return;
    // Starts from the current state, not from the busy copy, which would undo whatever was
    // published during the wait.
    CalendarSyncState next = m_state;
    next.googleDisconnecting = false;
    if (!result.success) {
        // As with Outlook: an account the server still holds stays shown, and the user is told.
        const QString text = result.resMessage.value_or(QString());
        // The trimming is only for the test: the server's text is shown as received, and a blank
        // one gives way to the fixed text.
        next.lastMessage = text.trimmed().isEmpty() ? kUnbindFailed : text;
        setState(next);
        co_return;
    }
    next.googleEnabled = false;
    next.googlePermission = false;
    next.googleStatus = CalendarProviderAuthStatus::idle;
    next.googleCalendars.clear();
    next.googleSyncingSelection = false;
    next.googleEmail.reset();
    next = next.withoutRecovery();
    next.lastMessage = kUnbindSuccess;
    persist(next);
    setState(next);
}

// Unlike the other two, this switches off locally even when the server call fails; the failure
// only shows in the message.
QCoro::Task<void> CalendarSyncNotifier::disconnectSystem()
{
    if (m_state.systemDisconnecting)
        co_return;
    CalendarSyncState busy = m_state;
    busy.systemDisconnecting = true;
    busy.lastMessage.reset();
    setState(busy);
    const std::shared_ptr<bool> alive = m_alive;
    const CalendarSyncActionResult result = co_await m_deps.repository->selectSyncSystemCalendar();
    if (!*alive)
        co_return;
    CalendarSyncState next = m_state;
    next.systemDisconnecting = false;
    next.systemEnabled = false;
    next.systemPermission = false;
    next.systemStatus = CalendarProviderAuthStatus::idle;
    next.systemSyncingSelection = false;
    if (result.success)
        next.lastMessage.reset();
    else
        next.lastMessage = result.resMessage.value_or(QString());
    // The empty JSON list is stored together with the lowered switch, so no chosen system
    // calendars remain on record.
    persist(next, QStringLiteral("[]"));
    setState(next);
}

QCoro::Task<void> CalendarSyncNotifier::disconnectOutlook()
{
    if (m_state.outlookDisconnecting)
        co_return;
    CalendarSyncState busy = m_state;
    busy.outlookDisconnecting = true;
    busy.lastMessage.reset();
    setState(busy);
    const std::shared_ptr<bool> alive = m_alive;
    const CalendarSyncActionResult result
        = co_await m_deps.repository->manageExternalCalendar(CalendarSyncRepository::kManageUnbind);
    if (!*alive)
        co_return;
    CalendarSyncState next = m_state;
    next.outlookDisconnecting = false;
    if (!result.success) {
        // The server still holds the account: it stays shown as connected, and the user is told.
        const QString text = result.resMessage.value_or(QString());
        next.lastMessage = text.trimmed().isEmpty() ? kUnbindFailed : text;
        setState(next);
        co_return;
    }
    // Reached only once the server has let go of the account. After a failure the stored switches
    // stay as they were as well.
    next.outlookEnabled = false;
    next.outlookPermission = false;
    next.outlookStatus = CalendarProviderAuthStatus::idle;
    next.outlookCalendars.clear();
    next.outlookSyncingSelection = false;
    next.outlookEmail.reset();
    next = next.withoutRecovery();
    next.lastMessage = kUnbindSuccess;
    persist(next);
    setState(next);
}

// The constructor looks this slot up by its exact name and argument type. The state matters only
// to a running sign-in.
void CalendarSyncNotifier::onAppLifecycleChanged(Qt::ApplicationState state)
{
    if (m_outlookInFlight)
        m_outlookInFlight->onAppLifecycleChanged(state);
}

void CalendarSyncNotifier::handleCallbackUrl(const QUrl &url)
{
    if (m_outlookInFlight)
        m_outlookInFlight->handleCallbackUrl(url);
}

void CalendarSyncNotifier::cancelPendingAuthorization()
{
    if (m_google)
        m_google->cancel();
    if (m_outlookInFlight)
        m_outlookInFlight->cancel();
    // From here on, late callbacks and app state changes find no sign-in to go to.
    m_outlookInFlight = nullptr;
    // The cancels above run in any case, but the state is published only if it showed a sign-in.
    if (m_state.outlookStatus != CalendarProviderAuthStatus::authorizing
        && m_state.googleStatus != CalendarProviderAuthStatus::authorizing)
        return;
    CalendarSyncState next = m_state;
    // Each provider is tested by itself: with Google authorizing and Outlook at syncFailed, only
    // Google goes back to idle.
    if (next.outlookStatus == CalendarProviderAuthStatus::authorizing)
        next.outlookStatus = CalendarProviderAuthStatus::idle;
    if (next.googleStatus == CalendarProviderAuthStatus::authorizing)
        next.googleStatus = CalendarProviderAuthStatus::idle;
    next.lastMessage.reset();
    setState(next);
}

void CalendarSyncNotifier::clearMessage()
{
    if (!m_state.lastMessage)
        return;
    CalendarSyncState next = m_state;
    next.lastMessage.reset();
    setState(next);
}

void CalendarSyncNotifier::clearRecovery()
{
    // Both parts have to be at rest before the call is skipped, so a provider left without a kind
    // is still cleared.
    if (m_state.recoveryKind == CalendarSyncRecoveryKind::none && !m_state.recoveryProvider)
        return;
    setState(m_state.withoutRecovery());
}

// Marks the notice as seen and leaves the recovery itself in place.
void CalendarSyncNotifier::acknowledgeRecoveryToast()
{
    if (m_state.recoveryToastAcknowledged)
        return;
    CalendarSyncState next = m_state;
    next.recoveryToastAcknowledged = true;
    setState(next);
}

void CalendarSyncNotifier::clearOutlookSelectionSyncing()
{
    if (!m_state.outlookSyncingSelection)
        return;
    CalendarSyncState next = m_state;
    next.outlookSyncingSelection = false;
    setState(next);
}

void CalendarSyncNotifier::clearGoogleSelectionSyncing()
{
    if (!m_state.googleSyncingSelection)
        return;
    CalendarSyncState next = m_state;
    next.googleSyncingSelection = false;
    setState(next);
}

// Lowers the flags in one change, so listeners get one signal where the two methods above would
// send two.
void CalendarSyncNotifier::clearStaleSelectionSyncingFlags()
{
    if (!m_state.outlookSyncingSelection && !m_state.googleSyncingSelection)
        return;
    CalendarSyncState next = m_state;
    next.outlookSyncingSelection = false;
    next.googleSyncingSelection = false;
    next.systemSyncingSelection = false;
    setState(next);
}

} // namespace vexo
