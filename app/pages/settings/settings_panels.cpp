/*
 * Maps an account menu key to the widget that shows that entry in the settings page. A call makes
 * a new panel and keeps nothing itself; the parent passed in goes on to the panel. Panels get the
 * app context, its providers or values read from them, and several also get the page's hooks,
 * moved in since one call builds one panel. A key that matches no case ends in a named loading
 * block, so the caller still gets a widget.
 */
#include "pages/settings/settings_panels.h"

#include "app/app_context.h"
#include "pages/settings/account_subscription_panel.h"
#include "pages/settings/cloud_storage_panel.h"
#include "pages/settings/model_settings_panel.h"
#include "pages/settings/settings_about_panel.h"
#include "pages/settings/settings_account_panel.h"
#include "pages/settings/settings_appearance_panel.h"
#include "pages/settings/settings_feedback_panel.h"
#include "pages/settings/settings_language_panel.h"
#include "providers/app_providers.h"
#include "pages/settings/settings_notification_panel.h"
#include "pages/settings/settings_permissions_panel.h"
#include "pages/settings/settings_privacy_panel.h"
#include "pages/settings/sound_management_panel.h"
#include "pages/settings/user_memory_panel.h"

namespace vexo {

QWidget *buildSettingsPanel(AppContext &context, AccountMenuKey key, SettingsPanelHooks hooks, QWidget *parent)
{
    switch (key) {
    case AccountMenuKey::notifications:
        return new SettingsNotificationPanel(context.providers(), parent);
    case AccountMenuKey::language:
        return new SettingsLanguagePanel(context, parent);
    case AccountMenuKey::feedback:
        return new SettingsFeedbackPanel(context, std::move(hooks), parent);
    case AccountMenuKey::privacy:
        return new SettingsPrivacyPanel(context, std::move(hooks), parent);
    case AccountMenuKey::about:
        return new SettingsAboutPanel(context, std::move(hooks), {}, parent);
    case AccountMenuKey::appearance: {
        QString missing;
        // This panel takes the controller and the environment's name instead of the context, so
        // both are looked up here.
        const auto controller = context.providers().read(appearanceControllerProvider, &missing);
        return new SettingsAppearancePanel(controller.get(), appEnvironmentName(context.constants().currentEnvironment()),
                                           parent);
    }
    case AccountMenuKey::soundManagement:
        return new SoundManagementPanel(context, std::move(hooks), parent);
    case AccountMenuKey::modelSettings:
        return new ModelSettingsPanel(context, parent);
    case AccountMenuKey::cloudStorage:
        // Takes a single hook; the rest of the set ends with this call.
        return new CloudStoragePanel(context, std::move(hooks.onOpenMeeting), parent);
    case AccountMenuKey::subscriptionUsage:
        return new AccountSubscriptionPanel(context.providers(), std::move(hooks), parent);
    case AccountMenuKey::accountSecurity:
        return new SettingsAccountPanel(context, std::move(hooks), parent);
    case AccountMenuKey::systemPermissions:
        return new SettingsPermissionsPanel(context, parent);
    case AccountMenuKey::memory:
        return new UserMemoryPanel(context, std::move(hooks), parent);
    }
    // The switch has no default, so a compiler that checks enum switches can point out a key added
    // without a panel.
    auto *frame = new SettingsPanelLoading(parent);
    frame->setObjectName(QStringLiteral("settingsPanelFrame_") + accountMenuKeyName(key));
    return frame;
}

} // namespace vexo
