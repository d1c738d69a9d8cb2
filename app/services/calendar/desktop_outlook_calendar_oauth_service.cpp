/*
 * Runs an Outlook sign-in as one coroutine: authorize() obtains an address from the repository,
 * opens it in the browser, then alternates waits with checkSettled() until a result, a cancel or
 * the deadline ends the loop. The other entry points steer that loop through shared flags, and
 * nudge() also emits wakeUp, the signal a wait is suspended on. m_requestId ties callback
 * addresses to the running sign-in.
 */
#include "services/calendar/desktop_outlook_calendar_oauth_service.h"

#include "common/clock.h"
#include "common/next_signal.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/core/desktop_custom_protocol.h"

#include <QHostAddress>
#include <QPointer>
#include <QtDebug>

namespace vexo {

namespace {

constexpr auto kTag = "[CalendarOAuth]";
const QString kOutlook = QStringLiteral("outlook");

} // namespace

DesktopOutlookCalendarOAuthService::DesktopOutlookCalendarOAuthService(CalendarSyncRepository &repository,
                                                                       ExternalUrlLauncher launcher,
                                                                       QString schemeTemplate, Clock *clock,
                                                                       QObject *parent)
    : QObject(parent), m_repository(repository), m_launcher(std::move(launcher)),
      m_schemeTemplate(std::move(schemeTemplate)), m_clock(clock)
{
    if (!m_clock) {
        // Owned only when the caller passes no clock; a passed one must outlive this object.
        // m_ownClock is declared before m_timer, so the timer is destroyed first.
        m_ownClock = std::make_unique<SystemClock>();
        m_clock = m_ownClock.get();
    }
    m_timer = m_clock->createTimer();
}

// Defined here because the header only forward-declares the types held by its unique_ptr members.
DesktopOutlookCalendarOAuthService::~DesktopOutlookCalendarOAuthService() = default;

bool DesktopOutlookCalendarOAuthService::isAuthorisationAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

void DesktopOutlookCalendarOAuthService::cancel() { m_cancelled = true; }

void DesktopOutlookCalendarOAuthService::nudge()
{
    // Set even when no wait is running, so a nudge that arrives during a server check makes the
    // loop skip its next wait.
    m_checkNow = true;
    if (m_waiting)
        emit wakeUp();
}

void DesktopOutlookCalendarOAuthService::onAppLifecycleChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        nudge();
}

void DesktopOutlookCalendarOAuthService::handleCallbackUrl(const QUrl &url)
{
    if (m_requestId.isEmpty() || !isCalendarOAuthCallback(url))
        return;
    if (!callbackTokenMatches(callbackQueryValue(url, QStringLiteral("requestId")), m_requestId))
        return;
    nudge();
}

QCoro::Task<bool> DesktopOutlookCalendarOAuthService::isOutlookConnected()
{
    const CalendarSyncActionResult status = co_await m_repository.manageExternalCalendar(CalendarSyncRepository::kManageStatus);
    co_return status.success && status.resContent.isBool() && status.resContent.toBool();
}

QCoro::Task<std::optional<CalendarSyncActionResult>> DesktopOutlookCalendarOAuthService::checkSettled(QString requestId)
{
    const std::optional<CalendarOAuthResult> result
        = co_await m_repository.fetchExternalCalendarOAuthResult(kOutlook, requestId);
    const auto content = [&]() -> QCborValue {
        if (!result)
            return QCborValue(QCborValue::Undefined);
        QCborMap map{{QStringLiteral("status"), result->status}};
        if (result->email)
            map.insert(QStringLiteral("email"), *result->email);
        if (result->errorMessage)
            map.insert(QStringLiteral("errorMessage"), *result->errorMessage);
        return map;
    };
    if (result && result->isSuccess())
        co_return CalendarSyncActionResult::ok(content());
    if (result && result->isExpired())
        co_return CalendarSyncActionResult::fail(kExpired, content());
    if (result && result->isFailed()) {
        const QString message = result->errorMessage.value_or(QString()).trimmed();
        co_return CalendarSyncActionResult::fail(message.isEmpty() ? kFailed : message, content());
    }
    // Reached when the result is unavailable or still open: an established connection also counts
    // as success. Otherwise nullopt tells authorize() to keep polling.
    if (co_await isOutlookConnected())
        co_return CalendarSyncActionResult::ok(content());
    co_return std::nullopt;
}

QCoro::Task<CalendarSyncActionResult> DesktopOutlookCalendarOAuthService::authorize()
{
    // The object may be destroyed while the coroutine is suspended, so after each co_await here
    // this pointer is tested before members are used.
    QPointer<DesktopOutlookCalendarOAuthService> alive(this);
    m_cancelled = false;
    // Makes the first pass check at once instead of waiting an interval.
    m_checkNow = true;
    m_waiting = false;
    m_requestId.clear();
    const CalendarOAuthStartResult started = co_await m_repository.createExternalCalendarAuthUrl(kOutlook, m_schemeTemplate);
    if (!alive)
        co_return CalendarSyncActionResult::fail(kCancelled);
    if (!started.result.success || !started.start)
        co_return CalendarSyncActionResult::fail(started.result.resMessage.value_or(kAuthUrlFailed));
    const QUrl address = QUrl(started.start->authUrl.trimmed(), QUrl::TolerantMode);
    if (!isAuthorisationAddress(address)) {
        // The server's address is outside input: nothing but https leaves the app.
        qWarning().noquote() << kTag << "authorisation address refused, scheme" << address.scheme();
        co_return CalendarSyncActionResult::fail(kBrowserFailed);
    }
    if (!openExternalUrl(m_launcher, address.toString()))
        co_return CalendarSyncActionResult::fail(kBrowserFailed);
    m_requestId = started.start->requestId;
    const QString requestId = m_requestId;
    const auto finish = [&](CalendarSyncActionResult result) {
        // Clears the id only if it is still this run's, so a later authorize() keeps its own.
        if (alive && m_requestId == requestId)
            m_requestId.clear();
        return result;
    };
    // Tested before a wait, not after it: starting at 1,000,000 ms the deadline is 1,900,000, and
    // a wait begun at 1,899,999 still gets its check near 1,901,999 before the loop ends.
    const qint64 deadline = m_clock->nowMs() + kTimeoutMs;
    while (alive && !m_cancelled) {
        if (m_clock->nowMs() >= deadline)
            break;
        if (!m_checkNow) {
            m_waiting = true;
            m_timer->start(kPollIntervalMs, false, [this] { emit wakeUp(); });
            co_await nextSignal(this, &DesktopOutlookCalendarOAuthService::wakeUp);
            if (!alive)
                co_return CalendarSyncActionResult::fail(kCancelled);
            // A nudge may have ended the wait early; stopping the timer keeps it from emitting a
            // stale wakeUp later.
            m_timer->stop();
            m_waiting = false;
        }
        // Cleared before the check, not after, or a nudge arriving during the check would be lost.
        m_checkNow = false;
        if (m_cancelled)
            break;
        const std::optional<CalendarSyncActionResult> settled = co_await checkSettled(requestId);
        if (!alive)
            co_return CalendarSyncActionResult::fail(kCancelled);
        if (settled)
            co_return finish(*settled);
    }
    if (!alive || m_cancelled)
        co_return finish(CalendarSyncActionResult::fail(kCancelled));
    // One last look at the connection, so a sign-in completed around the deadline isn't reported
    // as timed out.
    if (co_await isOutlookConnected())
        co_return finish(CalendarSyncActionResult::ok());
    co_return finish(CalendarSyncActionResult::fail(kTimedOut));
}

} // namespace vexo
