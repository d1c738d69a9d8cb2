#pragma once

#include "models/account_menu_key.h"
#include "services/push/push_landing_target.h"
#include "services/push/silent_push_event.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace vexo {

class ProviderContainer;
class SilentPushBus;

// The modules a silent push reaches. Each hook belongs to a module that may not be built yet; an
// empty hook means that kind is only logged. The recordings list and the chat page listen on the
// bus themselves; the hooks here are what the shell forwards.
struct SilentPushConsumers
{
    std::function<void()> reloadMeetingBadge;                          // meeting pushes, meeting messages
    std::function<void(const SilentPushEvent &)> messageCenterUpdate;  // "message": prepend or refresh
    std::function<void(const QString &provider)> calendarSilentResync; // calendar sync pushes
    std::function<void()> invalidateRemoteSettingsCaches;              // "userConfigUpdate"
    std::function<bool()> cloudStoragePanelActive;                     // file rows only while shown
    std::function<void(const QJsonObject &params)> cloudFileUpsert;
    std::function<void(const QJsonObject &params)> cloudFileDeleted;
    std::function<void(const QJsonObject &params)> cloudCapacity;      // usedBytes, totalBytes
    std::function<void(const SilentPushEvent &)> subscriptionStatus;   // "subscription"
    std::function<void(const SilentPushEvent &)> pointsBalance;        // "points"
    // Landing targets the shell cannot open by writing a provider.
    std::function<void(AccountMenuKey key)> openSettings;
    std::function<void()> showUpgrade;
};

// A chat reply finished (or failed) on the server for this conversation.
[[nodiscard]] bool isConversationSilentAiReplyUpdate(const SilentPushEvent &event);
// A calendar sync push: "sync" as the kind or, for kind "focus", as the action.
[[nodiscard]] bool isCalendarSyncSilentPush(const SilentPushEvent &event);

// What the shell does with every silent push: forwards it by kind on arrival, and follows its landing
// target once the user opens it (a message-center row, the panel). Lives as long as the shell; UI
// thread only.
class SilentPushRouter : public QObject
{
    Q_OBJECT

public:
    SilentPushRouter(ProviderContainer &providers, SilentPushConsumers consumers, QObject *parent = nullptr);

    // Listens on the bus from now on (earlier events are not replayed).
    void attach(SilentPushBus &bus);
    void route(const SilentPushEvent &event);
    // Opens a landing target: meeting (recordings + pending meeting id), settings, upgrade. Only for
    // a push the user opened.
    bool openLanding(const PushLandingTarget &target);

    [[nodiscard]] SilentPushConsumers &consumers() { return m_consumers; }

private:
    void routeKind(const SilentPushEvent &event);
    [[nodiscard]] bool calendarShown() const;
    static void noConsumer(const SilentPushEvent &event);

    QPointer<ProviderContainer> m_providers;
    SilentPushConsumers m_consumers;
};

} // namespace vexo
