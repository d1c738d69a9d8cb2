#pragma once

#include "models/settings_records.h"
#include "services/settings/settings_holder.h"

namespace vexo {

class UserProfileSummaryNotifier;

// The memory switches; every write is optimistic (see SwitchSettingsHolder).
class MemorySettingsNotifier : public SwitchSettingsHolder<MemorySettings>
{
public:
    using SwitchSettingsHolder::SwitchSettingsHolder;

    // Switching the main switch on also sends every kind that is on.
    QCoro::Task<bool> setValue(QString key, bool value);
    // The main switch and the kind on together (two keys travel).
    QCoro::Task<bool> enableKind(QString kind);
    QCoro::Task<bool> disableKind(QString kind);
};

// The push-notification switches of the notification panel.
class NotificationSettingsNotifier : public SwitchSettingsHolder<NotificationSettings>
{
public:
    // The four kinds the panel shows, in its order.
    static const char *const kShownKinds[4];

    using SwitchSettingsHolder::SwitchSettingsHolder;

    QCoro::Task<bool> setValue(QString kind, bool value);
    // The master switch carries the four shown kinds with it; switching off also stops the product news.
    QCoro::Task<bool> setPushNotification(bool value);
};

// The account panel's profile. Writes are not optimistic: the record changes once the server took it.
class ProfileSettingsNotifier : public SettingsHolder<ProfileSettings>
{
public:
    using Update = std::function<QCoro::Task<bool>(QString field, QString value)>;
    using Summary = std::function<UserProfileSummaryNotifier *()>;

    ProfileSettingsNotifier(Load load, Update update, Summary summary, QObject *parent = nullptr);

    // False without a record, or when the server refused; a nickname or avatar also reaches the
    // account menu's summary.
    QCoro::Task<bool> setValue(QString field, QString value);

private:
    Update m_update;
    Summary m_summary;
};

using AccountSettingsNotifier = SettingsHolder<AccountSettings>;
// The voice profile of the sound panel, with the voiceprint's display name.
class VoiceSettingsNotifier : public SettingsHolder<VoiceSettings>
{
public:
    // Sends the trimmed name for the signed-in user; false without one or when refused.
    using Rename = std::function<QCoro::Task<bool>(QString name)>;

    VoiceSettingsNotifier(Load load, Rename rename, QObject *parent = nullptr);

    // False at once for a blank name; a name the server took is fetched again with the profile.
    QCoro::Task<bool> updateVoiceprintNickname(QString name);

private:
    Rename m_rename;
};

using FeedbackSettingsNotifier = SettingsHolder<FeedbackSettings>;
using NotionConnectionNotifier = SettingsHolder<NotionConnectionSettings>;
using AutomationSettingsNotifier = SettingsHolder<AutomationSettings>;
using PersonalizationSettingsNotifier = SettingsHolder<PersonalizationSettings>;

} // namespace vexo
