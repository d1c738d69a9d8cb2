/*
 * Reads the settings answers into plain records through two lenient helpers, one for switches and
 * one for texts, so a missing or odd value becomes off or empty instead of an error. The memory
 * and notification records have no reader here: their tables of names and members drive the shared
 * code in SettingSwitches.
 */
#include "models/settings_records.h"

#include "utils/display_format.h"

namespace vexo {

// The text form is matched exactly: "TRUE" or " true" is off, and so is any number other than 1.
bool settingBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return value.isString() && value.toString() == QLatin1String("true");
}

QString settingText(const QJsonValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

// More generous than settingText: numbers and booleans become text, and strings keep their outer
// spaces. Null, arrays and objects read as empty.
UserProfileSummary UserProfileSummary::fromJson(const QJsonObject &json)
{
    const auto textForm = [](const QJsonValue &value) {
        if (value.isString())
            return value.toString();
        if (value.isDouble())
            return QString::number(value.toDouble());
        if (value.isBool())
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return QString();
    };
    return {textForm(json.value("nickname")), textForm(json.value("avatarUrl"))};
}

QJsonObject UserProfileSummary::toJson() const
{
    return {{"nickname", nickname}, {"avatarUrl", avatarUrl}};
}

AccountSettings AccountSettings::fromJson(const QJsonObject &content)
{
    return {settingText(content.value("email")), settingText(content.value("userMobile"))};
}

ProfileSettings ProfileSettings::fromJson(const QJsonObject &content)
{
    return {settingText(content.value("nickname")), settingText(content.value("gender")),
            settingText(content.value("birthday")),
            resolveProfileAvatarUrl(settingText(content.value("avatar")), settingText(content.value("userHeadImage")))};
}

// The value is stored as given, without the trimming fromJson applies.
ProfileSettings ProfileSettings::patch(const QString &field, const QString &value) const
{
    ProfileSettings copy = *this;
    if (field == QLatin1String("nickname"))
        copy.nickname = value;
    else if (field == QLatin1String("gender"))
        copy.gender = value;
    else if (field == QLatin1String("birthday"))
        copy.birthday = value;
    else if (field == QLatin1String("avatar"))
        copy.avatar = value;
    return copy;
}

// Reading, lookup, patching and the check for known names all walk this table. A switch left out
// of it would stay off after fromJson and be ignored by patch.
const std::pair<const char *, bool MemorySettings::*> MemorySettings::kSwitches[6] = {
    {"useMemory", &MemorySettings::useMemory},         {"chatMemory", &MemorySettings::chatMemory},
    {"knowledgeMemory", &MemorySettings::knowledgeMemory}, {"meetingMemory", &MemorySettings::meetingMemory},
    {"scheduleMemory", &MemorySettings::scheduleMemory}, {"musicMemory", &MemorySettings::musicMemory}};

// The names must be spelled as in kSwitches, since lookups there compare the whole key.
const char *const MemorySettings::kKinds[5] = {"chatMemory", "knowledgeMemory", "meetingMemory", "scheduleMemory",
                                               "musicMemory"};

// Same role as the memory table: each name is the key in the answer, paired with the field it
// sets.
const std::pair<const char *, bool NotificationSettings::*> NotificationSettings::kSwitches[7] = {
    {"pushNotification", &NotificationSettings::pushNotification},
    {"conversationReply", &NotificationSettings::conversationReply},
    {"recordingTranscription", &NotificationSettings::recordingTranscription},
    {"calendarEvent", &NotificationSettings::calendarEvent},
    {"usageNotification", &NotificationSettings::usageNotification},
    {"productUpdate", &NotificationSettings::productUpdate},
    {"agentWorkMessage", &NotificationSettings::agentWorkMessage}};

VoiceSettings VoiceSettings::fromJson(const QJsonObject &content)
{
    return {settingBool(content.value("voiceprintRegistered")), settingText(content.value("voiceprintNickname")),
            settingText(content.value("voiceId"))};
}

namespace {

// Either sign is enough: a status of "active" in any case counts even when "connected" is false or
// absent.
bool connectionIsConnected(const QJsonObject &entry)
{
    const QJsonValue connected = entry.value("connected");
    return (connected.isBool() && connected.toBool())
           || settingText(entry.value("status")).toUpper() == QLatin1String("ACTIVE");
}

} // namespace

NotionConnectionSettings NotionConnectionSettings::fromConnections(const QList<QJsonObject> &connections)
{
    if (connections.isEmpty())
        return {};
    // The first entry is the fallback when the loop finds no connected one.
    QJsonObject chosen = connections.first();
    for (const QJsonObject &entry : connections) {
        if (connectionIsConnected(entry)) {
            chosen = entry;
            break;
        }
    }
    NotionConnectionSettings settings;
    // Tested again because the fallback entry may not be connected; its id is still read below.
    settings.connected = connectionIsConnected(chosen);
    const QJsonValue id = chosen.value("connectionId");
    // Only whole numbers pass: 12.0 gives 12, while 12.5 leaves the id unset.
    if (id.isDouble() && id.toDouble() == double(qint64(id.toDouble()))) {
        settings.connectionId = qint64(id.toDouble());
    } else if (id.isString()) {
        bool ok = false;
        // Text ids may have outer spaces, so " 42 " gives 42, but "42a" or an empty text fails and
        // leaves the id unset.
        const qint64 parsed = id.toString().trimmed().toLongLong(&ok);
        if (ok)
            settings.connectionId = parsed;
    }
    return settings;
}

AutomationSettings AutomationSettings::fromJson(const QJsonObject &content)
{
    return {settingBool(content.value("autoSaveKb")), settingBool(content.value("autoSaveCloud"))};
}

// Reads the same "useMemory" key as MemorySettings, by the same switch rule.
PersonalizationSettings PersonalizationSettings::fromJson(const QJsonObject &content)
{
    return {settingBool(content.value("useMemory"))};
}

} // namespace vexo
