/*
 * Turns each silent push into calls on the hooks given at construction and into writes to shared
 * providers. Events come from the bus through attach() and route(), and routeKind() picks the
 * first branch that matches the kind, so the order of the branches matters. Landing targets take a
 * separate path: openLanding() runs on request and reports whether the target was handed on. Both
 * paths share the provider container, held as a QPointer, so provider work is skipped once the
 * container is gone while forwarding to hooks goes on.
 */
#include "services/push/silent_push_router.h"

#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/push/silent_push_bus.h"

#include <QDebug>

namespace vexo {

bool isConversationSilentAiReplyUpdate(const SilentPushEvent &event)
{
    if (event.kind != QLatin1String("conversation") || event.action != QLatin1String("updated"))
        return false;
    const QString reason = event.params.value(QLatin1String("reason")).toString().trimmed();
    // Going through QVariant keeps numeric ids: 42 becomes "42", where a plain toString() on the
    // JSON value would give an empty string and fail the check below.
    const QString id = event.params.value(QLatin1String("conversationId")).toVariant().toString().trimmed();
    return !id.isEmpty() && (reason == QLatin1String("ai_done") || reason == QLatin1String("ai_failed"));
}

bool isCalendarSyncSilentPush(const SilentPushEvent &event)
{
    return event.kind == QLatin1String("sync")
        || (event.kind == QLatin1String("focus") && event.action == QLatin1String("sync"));
}

SilentPushRouter::SilentPushRouter(ProviderContainer &providers, SilentPushConsumers consumers, QObject *parent)
    : QObject(parent), m_providers(&providers), m_consumers(std::move(consumers))
{
}

void SilentPushRouter::attach(SilentPushBus &bus)
{
    bus.listen(this, [this](const SilentPushEvent &event) { route(event); });
}

void SilentPushRouter::noConsumer(const SilentPushEvent &event)
{
    qInfo().noquote() << "[SilentPush] no consumer yet for kind=" + event.kind + " action=" + event.action;
}

bool SilentPushRouter::calendarShown() const
{
    // Also answers false once the container is gone, so a true result means m_providers may be
    // dereferenced.
    return m_providers && m_providers->read(shellNavIdProvider)->state() == QLatin1String("calendar");
}

void SilentPushRouter::route(const SilentPushEvent &event)
{
    // Arrival only refreshes what shows the push (badges, lists, the panel). Its landing target is
    // followed when the user opens it; switching here would throw away the page they are on.
    routeKind(event);
}

void SilentPushRouter::routeKind(const SilentPushEvent &event)
{
    const QString &kind = event.kind;
    // Runs a hook if it is set, else logs the event. Each argument must fit the signature of the
    // hook it is given to.
    const auto call = [&event](const auto &hook, auto &&...args) {
        if (hook)
            hook(std::forward<decltype(args)>(args)...);
        else
            noConsumer(event);
    };
    if (kind == QLatin1String("meeting")) {
        call(m_consumers.reloadMeetingBadge);
    } else if (kind == QLatin1String("message")) {
        call(m_consumers.messageCenterUpdate, event);
        // The badge hook is tested here rather than through call(), so a message that did reach
        // the message center is not logged as lacking a consumer.
        if (isMeetingRelatedSilentPush(event) && m_consumers.reloadMeetingBadge)
            m_consumers.reloadMeetingBadge();
    } else if (isCalendarSyncSilentPush(event)) {
        // A push without a provider passes an empty string to the hook.
        const QString provider = event.params.value(QLatin1String("provider")).toString().trimmed().toLower();
        call(m_consumers.calendarSilentResync, provider);
        // Every held period may now be out of date, not only the one on screen: each is built
        // afresh on its next read. The shown calendar reloads only after that, from a new entry.
        if (m_providers)
            m_providers->invalidate(calendarAgendaProvider);
        if (calendarShown())
            requestCalendarModuleAgendaRefresh(*m_providers);
    } else if (kind == QLatin1String("focus")) {
        // Only the calendar on screen follows a schedule change; it loads afresh whenever it is opened.
        if ((event.action == QLatin1String("upsert") || event.action == QLatin1String("deleted")) && calendarShown())
            m_providers->read(calendarFocusSilentPushSignalProvider)->notifyCalendarFocusSilentPush(event);
    } else if (kind == QLatin1String("userConfigUpdate")) {
        call(m_consumers.invalidateRemoteSettingsCaches);
    } else if (kind == QLatin1String("cloud")) {
        if (event.action == QLatin1String("file_upsert")) {
            // An upsert with the panel closed is dropped without a log line. Deletions and
            // capacity changes are forwarded whether or not the panel is open.
            if (m_consumers.cloudStoragePanelActive && m_consumers.cloudStoragePanelActive())
                call(m_consumers.cloudFileUpsert, event.params);
        } else if (event.action == QLatin1String("file_deleted")) {
            call(m_consumers.cloudFileDeleted, event.params);
        } else {
            // Takes every other cloud action, an empty one included.
            call(m_consumers.cloudCapacity, event.params);
        }
    } else if (kind == QLatin1String("subscription")) {
        call(m_consumers.subscriptionStatus, event);
    } else if (kind == QLatin1String("points")) {
        call(m_consumers.pointsBalance, event);
    } else if (kind != QLatin1String("conversation")) { // the chat page listens on the bus itself
        qInfo().noquote() << "[SilentPush] unknown kind ignored:" << kind;
    }
}

bool SilentPushRouter::openLanding(const PushLandingTarget &target)
{
    if (!m_providers)
        return false;
    switch (target.kind) {
    case PushLandingTarget::Kind::Meeting:
        qInfo("[Shell] push landing: recordings");
        // The meeting id is written before the page switch, so whatever reacts to the new page
        // already finds it.
        m_providers->read(pendingPushMeetingIdProvider)->setState(target.meetingId);
        m_providers->read(shellNavIdProvider)->setState(target.navId);
        return true;
    case PushLandingTarget::Kind::Settings:
        if (!target.menuKey)
            return false;
        qInfo().noquote() << "[Shell] push landing: settings " + accountMenuKeyName(*target.menuKey);
        // Without a hook the key is left in a provider to be picked up later, and the target still
        // counts as opened.
        if (m_consumers.openSettings)
            m_consumers.openSettings(*target.menuKey);
        else
            m_providers->read(pendingSettingsMenuKeyProvider)->setState(target.menuKey);
        return true;
    case PushLandingTarget::Kind::SubscriptionUpgrade:
        qInfo("[Shell] push landing: upgrade");
        if (!m_consumers.showUpgrade) {
            qInfo("[Shell] no upgrade dialog yet");
            return false;
        }
        m_consumers.showUpgrade();
        return true;
    }
    return false;
}

} // namespace vexo
