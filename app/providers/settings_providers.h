#pragma once

#include "models/account_menu_key.h"
#include "providers/provider.h"
#include "providers/provider_container.h"
#include "services/settings/settings_notifiers.h"
#include "services/settings/user_profile_summary_notifier.h"

namespace vexo {

// The settings holders of one window, rebuilt for every user (the account holder also for every
// environment). Each starts loading when first read; none in a container without a context.
extern const Provider<UserProfileSummaryNotifier> userProfileSummaryProvider;
extern const Provider<AccountSettingsNotifier> accountSettingsProvider;
extern const Provider<ProfileSettingsNotifier> profileSettingsProvider;
extern const Provider<MemorySettingsNotifier> memorySettingsProvider;
extern const Provider<NotificationSettingsNotifier> notificationSettingsProvider;
extern const Provider<VoiceSettingsNotifier> voiceSettingsProvider;
extern const Provider<FeedbackSettingsNotifier> feedbackSettingsProvider;
extern const Provider<NotionConnectionNotifier> notionConnectionProvider;
extern const Provider<AutomationSettingsNotifier> automationSettingsProvider;
extern const Provider<PersonalizationSettingsNotifier> personalizationSettingsProvider;

// Where the summary keeps its disk copy; empty: the app's own cache folder. Tests point it elsewhere.
inline const Provider<StateHolder<QString>> settingsCacheRootProvider{
    QStringLiteral("settingsCacheRootProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<QString>>(QString()); }};

// Loads again whatever a built holder shows (its record stays on screen meanwhile); a holder not
// built yet loads when it is first read. Nothing waits, nothing is reported.
template<class T>
void invalidateSettingsHolder(ProviderContainer &providers, const Provider<T> &provider)
{
    if (providers.exists(provider))
        providers.read(provider)->build();
}

// What one settings entry shows is fetched again when the user switches to it.
void invalidateSettingsPanel(ProviderContainer &providers, AccountMenuKey key);
// Every server-backed setting (the settings page after its first frame, the "userConfigUpdate" push).
void invalidateRemoteSettingsCaches(ProviderContainer &providers);

} // namespace vexo
