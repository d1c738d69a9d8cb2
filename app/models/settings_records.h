#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// The lenient switch rule of the settings answers: true, 1 or the text "true" are on; anything else off.
[[nodiscard]] bool settingBool(const QJsonValue &value);
// A string trimmed; anything else the empty text.
[[nodiscard]] QString settingText(const QJsonValue &value);

// The nickname and avatar of the account menu, kept per user under "user/profile_summary".
struct UserProfileSummary
{
    QString nickname;
    QString avatarUrl;

    [[nodiscard]] static UserProfileSummary fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const UserProfileSummary &) const = default;
};

struct AccountSettings
{
    QString email;
    QString userMobile;

    [[nodiscard]] static AccountSettings fromJson(const QJsonObject &content);
    bool operator==(const AccountSettings &) const = default;
};

struct ProfileSettings
{
    QString nickname;
    QString gender;
    QString birthday;
    QString avatar;

    [[nodiscard]] static ProfileSettings fromJson(const QJsonObject &content);
    // A copy with the named field ("nickname", "gender", "birthday", "avatar") replaced; any other
    // name changes nothing.
    [[nodiscard]] ProfileSettings patch(const QString &field, const QString &value) const;
    bool operator==(const ProfileSettings &) const = default;
};

// A record of named switches read by the lenient rule; the key list is the record's own.
template<class Derived>
struct SettingSwitches
{
    [[nodiscard]] bool valueFor(const QString &key) const
    {
        const auto &self = static_cast<const Derived &>(*this);
        for (const auto &[name, member] : Derived::kSwitches) {
            if (key == QLatin1String(name))
                return self.*member;
        }
        return false;
    }
    [[nodiscard]] Derived patch(const QString &key, bool value) const
    {
        Derived copy = static_cast<const Derived &>(*this);
        for (const auto &[name, member] : Derived::kSwitches) {
            if (key == QLatin1String(name))
                copy.*member = value;
        }
        return copy;
    }
    [[nodiscard]] static bool knows(const QString &key)
    {
        for (const auto &entry : Derived::kSwitches) {
            if (key == QLatin1String(entry.first))
                return true;
        }
        return false;
    }
    [[nodiscard]] static Derived fromJson(const QJsonObject &content)
    {
        Derived record;
        for (const auto &[name, member] : Derived::kSwitches)
            record.*member = settingBool(content.value(QLatin1String(name)));
        return record;
    }
    bool operator==(const SettingSwitches &) const = default;
};

struct MemorySettings : SettingSwitches<MemorySettings>
{
    bool useMemory = false;
    bool chatMemory = false;
    bool knowledgeMemory = false;
    bool meetingMemory = false;
    bool scheduleMemory = false;
    bool musicMemory = false;

    static const std::pair<const char *, bool MemorySettings::*> kSwitches[6];
    // The kinds that follow the main switch, in the order they travel.
    static const char *const kKinds[5];
    bool operator==(const MemorySettings &) const = default;
};

struct NotificationSettings : SettingSwitches<NotificationSettings>
{
    bool pushNotification = false;
    bool conversationReply = false;
    bool recordingTranscription = false;
    bool calendarEvent = false;
    bool usageNotification = false;
    bool productUpdate = false;
    bool agentWorkMessage = false;

    static const std::pair<const char *, bool NotificationSettings::*> kSwitches[7];
    bool operator==(const NotificationSettings &) const = default;
};

struct VoiceSettings
{
    bool voiceprintRegistered = false;
    QString voiceprintNickname;
    QString voiceId;

    [[nodiscard]] static VoiceSettings fromJson(const QJsonObject &content);
    bool operator==(const VoiceSettings &) const = default;
};

struct FeedbackSettings
{
    QList<QJsonObject> feedbacks;
    QString supportEmail;
    bool operator==(const FeedbackSettings &) const = default;
};

struct NotionConnectionSettings
{
    bool connected = false;
    std::optional<qint64> connectionId;

    // The first connected entry, else the first; none connected for an empty list.
    [[nodiscard]] static NotionConnectionSettings fromConnections(const QList<QJsonObject> &connections);
    bool operator==(const NotionConnectionSettings &) const = default;
};

struct AutomationSettings
{
    bool autoSaveKb = false;
    bool autoSaveCloud = false;

    [[nodiscard]] static AutomationSettings fromJson(const QJsonObject &content);
    bool operator==(const AutomationSettings &) const = default;
};

struct PersonalizationSettings
{
    bool useMemory = false;

    [[nodiscard]] static PersonalizationSettings fromJson(const QJsonObject &content);
    bool operator==(const PersonalizationSettings &) const = default;
};

} // namespace vexo
