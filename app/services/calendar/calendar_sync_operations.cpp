/*
 * Runs calendar syncs and saves calendar selections against the repository, then folds each
 * outcome into the holder's shared state. The operations are coroutines: after an await they first
 * check a copy of m_alive, then take m_state afresh, change that copy and publish it through
 * setState. Connect-time selection goes through completeExternalCalendarSelection, the direct
 * syncs through syncProviderNow, and pull to refresh and saved schedules through
 * syncOutlookAndRelist. A failed sync shows as the syncFailed status plus a recovery offer, while
 * a good one withdraws the offer. Only the two selection methods persist the state.
 */
#include "services/calendar/calendar_sync_notifier.h"

// The sync and selection operations of the calendar sync holder.

#include "services/calendar/calendar_sync_repository.h"

#include <QCborArray>

namespace vexo {

namespace {

// Puts the id of each listed calendar into an array, in list order and without looking at whether
// it is selected: a list of a and b gives [a, b] even when only a was chosen.
QCborValue calendarListContent(const QList<ExternalCalendarInfo> &calendars)
{
    QCborArray ids;
    for (const ExternalCalendarInfo &calendar : calendars)
        ids.append(calendar.calendarId);
    return ids;
}

} // namespace

// The fields one provider's sync pass reads and writes.
struct CalendarSyncNotifier::ProviderSyncFields
{
    CalendarSyncProvider provider;
    // Pointers to members let one pass serve both providers: state.*syncing reaches
    // outlookSyncingSelection or googleSyncingSelection depending on the table handed in.
    bool CalendarSyncState::*syncing;
    CalendarProviderAuthStatus CalendarSyncState::*status;
    QList<ExternalCalendarInfo> CalendarSyncState::*calendars;
    // Outlook names its account from the calendars; Google does not.
    std::optional<QString> CalendarSyncState::*email;
};

QCoro::Task<CalendarSyncActionResult> CalendarSyncNotifier::syncOutlookCalendarNow()
{
    // Must stay static: syncProviderNow keeps a reference to it across its awaits, and this plain
    // function returns the task before the pass has finished, so an ordinary local would be gone
    // by then.
    static constexpr ProviderSyncFields outlook{CalendarSyncProvider::outlook, &CalendarSyncState::outlookSyncingSelection,
                                                &CalendarSyncState::outlookStatus, &CalendarSyncState::outlookCalendars,
                                                &CalendarSyncState::outlookEmail};
    return syncProviderNow(outlook, kOutlookWord);
}

QCoro::Task<CalendarSyncActionResult> CalendarSyncNotifier::syncGoogleCalendarNow()
{
    static constexpr ProviderSyncFields google{CalendarSyncProvider::google, &CalendarSyncState::googleSyncingSelection,
                                               &CalendarSyncState::googleStatus, &CalendarSyncState::googleCalendars,
                                               nullptr};
    return syncProviderNow(google, kGoogleWord);
}

// Marks the provider as syncing, syncs on the server, lists the calendars again if that worked,
// and publishes the outcome. The returned result is the server's answer to the sync alone, so it
// can be a success while the state says syncFailed because a selected calendar reported an error.
QCoro::Task<CalendarSyncActionResult> CalendarSyncNotifier::syncProviderNow(const ProviderSyncFields &fields,
                                                                            QString word)
{
    CalendarSyncState busy = m_state;
    busy.*fields.syncing = true;
    busy.lastMessage.reset();
    setState(busy);
    // The copy lives in the coroutine's own frame and can still be read when the holder is gone.
    // Members may be touched after an await only once this flag has been checked.
    const std::shared_ptr<bool> alive = m_alive;
    CalendarSyncActionResult synced;
    if (fields.provider == CalendarSyncProvider::outlook)
        synced = co_await m_deps.repository->syncExternalCalendar();
    else
        synced = co_await m_deps.repository->syncGoogleCalendar();
    if (!*alive)
        co_return synced;
    std::optional<QList<ExternalCalendarInfo>> listed;
    if (synced.success) {
        listed = co_await m_deps.repository->listExternalCalendars(word);
        if (!*alive)
            co_return synced;
    }
    // Taken again rather than reusing busy, since other operations may have changed the state
    // during the awaits and publishing the old copy would undo them.
    CalendarSyncState next = m_state;
    next.*fields.syncing = false;
    // When the listing gave nothing, the calendars already held decide: a successful sync with no
    // new list still counts as failed if a held, selected calendar carries an error.
    if (synced.success && !calendarsHaveSyncError(listed.value_or(m_state.*fields.calendars))) {
        next.*fields.status = CalendarProviderAuthStatus::authorized;
        if (listed) {
            next.*fields.calendars = *listed;
            // Null for Google, whose e-mail is left alone here. For Outlook, a list without an
            // account e-mail keeps the known one.
            if (fields.email) {
                if (const auto email = calendarFirstAccountEmail(*listed))
                    next.*fields.email = email;
            }
        }
        next = next.withoutRecovery();
    } else {
        // The held calendars and e-mail stay as they were; only the status, the syncing flag and
        // the recovery offer change.
        next.*fields.status = CalendarProviderAuthStatus::syncFailed;
        next = next.withRecovery(CalendarSyncRecoveryKind::syncFailed, fields.provider);
    }
    setState(next);
    co_return synced;
}

// Saves the choice, syncs only if it is not empty, and publishes and persists the result. A failed
// save returns early with the state untouched. Once the save worked the answer is ok even when the
// sync failed, as that failure is told through the status and the recovery offer.
QCoro::Task<CalendarSyncActionResult> CalendarSyncNotifier::completeGoogleSelection(QStringList calendarIds,
                                                                                    QList<ExternalCalendarInfo> offered)
{
    const std::shared_ptr<bool> alive = m_alive;
    const CalendarSelectionSaveResult saved
        = co_await m_deps.repository->saveExternalCalendarSelection(calendarIds, kGoogleWord);
    if (!*alive)
        co_return saved.result;
    if (!saved.result.success)
        co_return CalendarSyncActionResult::fail(saved.result.resMessage.value_or(CalendarSyncRepository::kSaveSyncScopeFailed));
    QList<ExternalCalendarInfo> list;
    if (saved.calendars) {
        list = *saved.calendars;
    } else {
        // Without a list from the server, the offered one is marked by the choice: with a, b and c
        // offered and a and c chosen, a and c are copied with true and b with false.
        for (const ExternalCalendarInfo &calendar : offered)
            list.append(calendar.copyWith(calendarIds.contains(calendar.calendarId)));
    }
    // Keeps the list as saved, because list may be replaced after the sync; the e-mail and the
    // returned ids come from this one.
    const QList<ExternalCalendarInfo> savedList = list;
    // Starts true so that an empty choice, which skips the sync, is not taken for a failed one.
    bool syncedOk = true;
    if (!calendarIds.isEmpty()) {
        const CalendarSyncActionResult synced = co_await m_deps.repository->syncGoogleCalendar();
        if (!*alive)
            co_return synced;
        syncedOk = synced.success;
        if (syncedOk) {
            const std::optional<QList<ExternalCalendarInfo>> listed
                = co_await m_deps.repository->listExternalCalendars(kGoogleWord);
            if (!*alive)
                co_return synced;
            if (listed)
                list = *listed;
        }
    }
    const bool failed = !syncedOk || calendarsHaveSyncError(list);
    CalendarSyncState next = m_state;
    next.googleEnabled = true;
    next.googlePermission = true;
    next.googleStatus = failed ? CalendarProviderAuthStatus::syncFailed : CalendarProviderAuthStatus::authorized;
    next.googleCalendars = list;
    if (const auto email = calendarFirstAccountEmail(savedList))
        next.googleEmail = email;
    next.lastMessage.reset();
    next = failed ? next.withRecovery(CalendarSyncRecoveryKind::syncFailed, CalendarSyncProvider::google)
                  : next.withoutRecovery();
    persist(next);
    setState(next);
    co_return CalendarSyncActionResult::ok(calendarListContent(savedList));
}

QCoro::Task<CalendarSyncActionResult> CalendarSyncNotifier::completeExternalCalendarSelection(
    CalendarSyncProvider provider, QStringList calendarIds, QList<ExternalCalendarInfo> offered)
{
    if (provider == CalendarSyncProvider::outlook)
        co_return co_await completeOutlookSelection(std::move(calendarIds), std::move(offered));
    if (provider == CalendarSyncProvider::google)
        co_return co_await completeGoogleSelection(std::move(calendarIds), std::move(offered));
    co_return CalendarSyncActionResult::fail(kUnsupportedOperation);
}

QCoro::Task<CalendarSyncActionResult> CalendarSyncNotifier::completeOutlookSelection(QStringList calendarIds,
                                                                                     QList<ExternalCalendarInfo> offered)
{
    // Refused before the state is touched, so there is no syncing flag to clear on this way out.
    if (calendarIds.isEmpty())
        co_return CalendarSyncActionResult::fail(kSelectAtLeastOne);
    CalendarSyncState busy = m_state;
    busy.outlookSyncingSelection = true;
    busy.lastMessage.reset();
    setState(busy);
    const std::shared_ptr<bool> alive = m_alive;
    const CalendarSelectionSaveResult saved
        = co_await m_deps.repository->saveExternalCalendarSelection(calendarIds, kOutlookWord);
    if (!*alive)
        co_return saved.result;
    // The syncing flag was published before the save, so it has to be taken back here or the
    // selection would go on showing as syncing.
    if (!saved.result.success) {
        CalendarSyncState failed = m_state;
        failed.outlookSyncingSelection = false;
        setState(failed);
        co_return CalendarSyncActionResult::fail(saved.result.resMessage.value_or(CalendarSyncRepository::kSaveSyncScopeFailed));
    }
    QList<ExternalCalendarInfo> list;
    if (saved.calendars) {
        list = *saved.calendars;
    } else {
        for (const ExternalCalendarInfo &calendar : offered)
            list.append(calendar.copyWith(calendarIds.contains(calendar.calendarId)));
    }
    // The calendars are listed again whatever the sync answered, so that errors of single
    // calendars reach the state. If the listing fails, the list from the save stands.
    const CalendarSyncActionResult synced = co_await m_deps.repository->syncExternalCalendar();
    if (!*alive)
        co_return synced;
    const std::optional<QList<ExternalCalendarInfo>> listed = co_await m_deps.repository->listExternalCalendars(kOutlookWord);
    if (!*alive)
        co_return synced;
    if (listed)
        list = *listed;
    const bool failed = !synced.success || calendarsHaveSyncError(list);
    CalendarSyncState next = m_state;
    next.outlookEnabled = true;
    next.outlookPermission = true;
    next.outlookStatus = failed ? CalendarProviderAuthStatus::syncFailed : CalendarProviderAuthStatus::authorized;
    next.outlookCalendars = list;
    if (const auto email = calendarFirstAccountEmail(list))
        next.outlookEmail = email;
    next.outlookSyncingSelection = false;
    next.lastMessage.reset();
    next = failed ? next.withRecovery(CalendarSyncRecoveryKind::syncFailed, CalendarSyncProvider::outlook)
                  : next.withoutRecovery();
    persist(next);
    setState(next);
    // Ok means the choice was saved; a failed sync shows only in the state. Unlike Google's, these
    // ids come from the list as it stands after the sync.
    co_return CalendarSyncActionResult::ok(calendarListContent(list));
}

QCoro::Task<std::optional<QList<ExternalCalendarInfo>>> CalendarSyncNotifier::refreshExternalCalendars(
    CalendarSyncProvider provider)
{
    if (provider == CalendarSyncProvider::system)
        co_return std::nullopt;
    // The system calendar has already left above, so anything but Outlook is Google from here on.
    const bool outlook = provider == CalendarSyncProvider::outlook;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QList<ExternalCalendarInfo>> listed
        = co_await m_deps.repository->listExternalCalendars(outlook ? kOutlookWord : kGoogleWord);
    // A failed listing returns none and leaves the held calendars in place. An empty list is a
    // valid answer and does replace them.
    if (!*alive || !listed)
        co_return listed;
    CalendarSyncState next = m_state;
    (outlook ? next.outlookCalendars : next.googleCalendars) = *listed;
    if (const auto email = calendarFirstAccountEmail(*listed))
        (outlook ? next.outlookEmail : next.googleEmail) = email;
    setState(next);
    co_return listed;
}

// The sync's result is dropped; the outcome is seen only through the published state.
QCoro::Task<void> CalendarSyncNotifier::silentResyncFromPush(QString provider)
{
    if (provider.trimmed().toLower() == kOutlookWord && m_state.outlookEnabled && m_state.outlookPermission)
        co_await syncOutlookCalendarNow();
}

QCoro::Task<std::optional<CalendarSyncActionResult>> CalendarSyncNotifier::pushSystemCalendarIfEnabled()
{
    co_return std::nullopt;
}

// Leaves the status and the recovery offer to its callers. False also means that the holder went
// away meanwhile, so callers must check their own alive flag before acting on it.
QCoro::Task<bool> CalendarSyncNotifier::syncOutlookAndRelist()
{
    const std::shared_ptr<bool> alive = m_alive;
    const CalendarSyncActionResult synced = co_await m_deps.repository->syncExternalCalendar();
    if (!*alive)
        co_return false;
    const std::optional<QList<ExternalCalendarInfo>> listed = co_await m_deps.repository->listExternalCalendars(kOutlookWord);
    if (!*alive)
        co_return false;
    if (listed) {
        CalendarSyncState next = m_state;
        next.outlookCalendars = *listed;
        if (const auto email = calendarFirstAccountEmail(*listed))
            next.outlookEmail = email;
        setState(next);
    }
    // Reads the state after the update above, so a fresh list decides when there is one and the
    // calendars held before decide otherwise.
    co_return synced.success && !calendarsHaveSyncError(m_state.outlookCalendars);
}

QCoro::Task<bool> CalendarSyncNotifier::syncForPullRefresh(std::function<QCoro::Task<void>()> reload)
{
    const std::shared_ptr<bool> alive = m_alive;
    const CalendarSyncActionResult status
        = co_await m_deps.repository->manageExternalCalendar(CalendarSyncRepository::kManageStatus);
    if (!*alive)
        co_return false;
    // Only a successful answer holding a boolean true counts as connected. A successful false is
    // no failure: Outlook goes idle, listing and sync are skipped, and the refresh can still
    // return true.
    const bool connected = status.success && status.resContent.isBool() && status.resContent.toBool();
    bool failed = !status.success;
    CalendarSyncState next = m_state;
    next.outlookPermission = connected;
    next.outlookEnabled = connected;
    next.outlookStatus = connected ? CalendarProviderAuthStatus::authorized : CalendarProviderAuthStatus::idle;
    if (!connected)
        next.outlookEmail.reset();
    setState(next);
    co_await pushSystemCalendarIfEnabled();
    bool listed = false;
    if (connected) {
        const std::optional<QList<ExternalCalendarInfo>> calendars
            = co_await m_deps.repository->listExternalCalendars(kOutlookWord);
        if (!*alive)
            co_return false;
        if (calendars) {
            listed = true;
            next = m_state;
            next.outlookCalendars = *calendars;
            if (const auto email = calendarFirstAccountEmail(*calendars))
                next.outlookEmail = email;
            setState(next);
        } else {
            failed = true;
        }
    }
    // Runs even after a failed status check or listing, so the page reloads regardless. An empty
    // function must be skipped, as calling one throws.
    if (reload)
        co_await reload();
    if (!*alive)
        co_return false;
    // Needs a fresh list from above; when the listing failed, failed is already set and the sync
    // is not tried.
    if (connected && listed && !co_await syncOutlookAndRelist())
        failed = true;
    if (!*alive)
        co_return false;
    if (failed) {
        // Overrides the authorized or idle status published earlier in this refresh.
        next = m_state;
        next.outlookStatus = CalendarProviderAuthStatus::syncFailed;
        setState(next.withRecovery(CalendarSyncRecoveryKind::syncFailed, CalendarSyncProvider::outlook));
        co_return false;
    }
    setState(m_state.withoutRecovery());
    co_return true;
}

QCoro::Task<std::optional<bool>> CalendarSyncNotifier::syncConnectedCalendarsAfterSave()
{
    co_await pushSystemCalendarIfEnabled();
    // None tells the caller that nothing had to be synced, as opposed to false for a sync that
    // failed or a holder that went away.
    if (!m_state.outlookEnabled || !m_state.outlookPermission)
        co_return std::nullopt;
    const std::shared_ptr<bool> alive = m_alive;
    const bool synced = co_await syncOutlookAndRelist();
    if (!*alive)
        co_return false;
    if (!synced) {
        CalendarSyncState next = m_state;
        next.outlookStatus = CalendarProviderAuthStatus::syncFailed;
        setState(next.withRecovery(CalendarSyncRecoveryKind::syncFailed, CalendarSyncProvider::outlook));
        co_return false;
    }
    setState(m_state.withoutRecovery());
    co_return true;
}

} // namespace vexo
