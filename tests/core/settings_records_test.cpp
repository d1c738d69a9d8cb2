/*
 * Pins how settings records are read from JSON of uncertain types and how single values are
 * patched by name. The records are built with fromJson, or fromConnections for a list, and then
 * compared field by field or whole. The readers differ in strictness: a number is refused in a
 * profile's text field but turned into text by the summary codec.
 */
#include "models/settings_records.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vexo {
namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// This is not general truthiness: the number 1 is on but 2 is off, and the text "true" is on but
// "1" and "TRUE" are off.
TEST(SettingsRecordsTest, TheLenientSwitchRuleTakesTrueOneAndTheTextTrueOnly)
{
    const struct
    {
        QJsonValue value;
        bool on;
    } cases[] = {{true, true},          {1, true},           {QString("true"), true}, {false, false},
                 {0, false},            {2, false},          {QString("1"), false},   {QString("TRUE"), false},
                 {QJsonValue(), false}, {QJsonArray{}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(settingBool(c.value), c.on) << QJsonDocument(QJsonArray{c.value}).toJson().constData();
    const MemorySettings memory =
        MemorySettings::fromJson(object(R"({"useMemory":1,"chatMemory":"true","knowledgeMemory":"1"})"));
    EXPECT_TRUE(memory.useMemory);
    EXPECT_TRUE(memory.chatMemory);
    EXPECT_FALSE(memory.knowledgeMemory);
    EXPECT_FALSE(memory.valueFor("other"));
    // A name the record does not know reads as false and patches nothing, so callers get an equal
    // record back instead of an error.
    EXPECT_EQ(memory.patch("other", true), memory);
}

TEST(SettingsRecordsTest, AProfileReadsOnlyTextsAndFallsBackToAnUploadedHeadImage)
{
    // The nickname is trimmed, and a number or null in a text field becomes empty text. The empty
    // avatar lets userHeadImage step in.
    const ProfileSettings profile = ProfileSettings::fromJson(object(
        R"({"nickname":" Ada ","gender":1,"birthday":null,"avatar":"","userHeadImage":"https://oss.example/quarnasst/avatar/1.png"})"));
    EXPECT_EQ(profile.nickname, "Ada");
    EXPECT_EQ(profile.gender, "");
    EXPECT_EQ(profile.birthday, "");
    EXPECT_FALSE(profile.avatar.isEmpty());
    // Same empty avatar, but this head image URL is not taken over, so the fallback depends on the
    // URL and not just on its presence.
    EXPECT_TRUE(ProfileSettings::fromJson(object(R"({"avatar":"","userHeadImage":"https://x.example/p.png"})"))
                    .avatar.isEmpty());
    EXPECT_EQ(profile.patch("gender", "f").gender, "f");
    EXPECT_EQ(profile.patch("unknown", "f"), profile);
}

// Order in the list does not decide: the second case skips the unconnected 4 and takes 7, given as
// text. With nothing connected, the id stays empty even though 9 is valid. A fractional id such as
// 5.5 is dropped while the connection still counts.
TEST(SettingsRecordsTest, TheNotionConnectionPrefersAConnectedEntry)
{
    const struct
    {
        const char *list;
        bool connected;
        std::optional<qint64> id;
    } cases[] = {
        {"[]", false, std::nullopt},
        {R"([{"connectionId":4,"connected":false},{"connectionId":"7","status":"active"}])", true, 7},
        {R"([{"connectionId":"x","status":"PENDING"},{"connectionId":9}])", false, std::nullopt},
        {R"([{"connectionId":5.5,"connected":true}])", true, std::nullopt},
    };
    for (const auto &c : cases) {
        QList<QJsonObject> list;
        for (const QJsonValue &entry : QJsonDocument::fromJson(c.list).array())
            list << entry.toObject();
        const NotionConnectionSettings settings = NotionConnectionSettings::fromConnections(list);
        EXPECT_EQ(settings.connected, c.connected) << c.list;
        EXPECT_EQ(settings.connectionId, c.id) << c.list;
    }
}

TEST(SettingsRecordsTest, TheSummaryCodecWritesExactlyItsTwoKeys)
{
    EXPECT_EQ(UserProfileSummary({"A", "u"}).toJson(), (QJsonObject{{"nickname", "A"}, {"avatarUrl", "u"}}));
    // The number 12 is read as the text "12", and the missing avatarUrl becomes empty text.
    EXPECT_EQ(UserProfileSummary::fromJson(object(R"({"nickname":12})")), (UserProfileSummary{"12", ""}));
}

} // namespace
} // namespace vexo
