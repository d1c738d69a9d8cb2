/*
 * Covers how a card block's JSON is routed to a card kind, and how the texts and rows of podcast,
 * points and generic cards are made. Routing weighs the name together with the data, so one name
 * can lead to different kinds. The list tests parse JSON into a json::WireTree and pass its root
 * to the function under test.
 */
#include "models/chat_message.h"
#include "services/chat/render/chat_reply_card_rules.h"

#include <QCborMap>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Puts the JSON into a card block without checking it, so the routing test can also pass broken
// text.
ChatContentBlock routedCardBlock(const char *json)
{
    ChatContentBlock block;
    block.subType = QStringLiteral("card");
    block.text = QString::fromUtf8(json);
    return block;
}

// Text that is no JSON object gives none, while an object with an unknown or missing name gives
// generic. FocusCard is a schedule only if scheduleList is present, though the list may be empty.
// WeatherOverview needs a name in its data and otherwise becomes weatherDailyFallback. When the
// card's own name is empty, its type decides instead.
TEST(ChatReplyCardRules, RoutingByNameAndData)
{
    using Kind = ChatReplyCardKind;
    const struct
    {
        const char *json;
        Kind kind;
    } cases[] = {
        {"not json", Kind::none},
        {"[1,2]", Kind::none},
        {R"({"name":"InsufficientPointsNotice"})", Kind::insufficientPoints},
        {R"({"name":"PointsConsumptionCard","data":{"amount":"3"}})", Kind::pointsConsumption},
        {R"({"name":"FocusCard","data":{"scheduleList":[]}})", Kind::schedule},
        {R"({"name":"ScheduleCreateCard","data":{"scheduleList":[{"title":"t"}]}})", Kind::schedule},
        {R"({"name":"FocusCard","data":{}})", Kind::generic},
        {R"({"name":"WeatherOverview","data":{"name":"北京"}})", Kind::weather},
        {R"({"name":"WeatherOverview","data":{}})", Kind::weatherDailyFallback},
        {R"({"name":"WeatherDailyFallback","data":{"name":"北京"}})", Kind::weatherDailyFallback},
        {R"({"name":"WeatherInfoMultiDay","data":{}})", Kind::weatherMultiDayFallback},
        {R"({"name":"WeatherBehaviorAdvice","data":{"name":"x"}})", Kind::weatherAdviceFallback},
        {R"({"name":"WeatherRain","data":{}})", Kind::generic},
        {R"({"name":"WeatherWind","data":{}})", Kind::generic},
        {R"({"name":"WeatherAirQuality","data":{"airQuality":"","airQualityText":""}})", Kind::generic},
        {R"({"name":"","type":"WeatherRain","data":{"percent":"30"}})", Kind::weather},
        {R"({"name":"","type":"WeatherWind","data":{}})", Kind::generic},
        {R"({"name":"PodcastRecommendationList","data":{"list":[]}})", Kind::podcastList},
        {R"({"name":"MusicCard","data":{}})", Kind::music},
        {R"({"name":"Whatever","data":{"a":1}})", Kind::generic},
        {R"({"data":{"a":1}})", Kind::generic},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chatReplyCardKind(routedCardBlock(c.json)), c.kind) << c.json;
}

// Entries without a songId are skipped before the limit of five is counted. Of the indices 0 to 8,
// 1 and 3 have no id, so 0, 2, 4, 5 and 6 are kept and items[4] is s6. The duration arrives as the
// string "90" and is read as a number.
TEST(ChatReplyCardRules, PodcastListKeepsFiveEpisodesWithIds)
{
    QByteArray json = "[";
    for (int i = 0; i < 9; ++i) {
        if (i)
            json += ',';
        json += i == 1 || i == 3 ? QByteArray(R"({"songName":"no id"})")
                                 : QByteArray(R"({"songId":"s)") + QByteArray::number(i) + R"(","duration":"90"})";
    }
    // A bare number closes the list; an entry that is no object must not break the reading.
    json += ",5]";
    const auto tree = json::WireTree::parse(json);
    ASSERT_TRUE(tree);
    const QList<ChatPodcastItem> items = chatPodcastListItems(tree->root());
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].songId, QStringLiteral("s0"));
    EXPECT_EQ(items[1].songId, QStringLiteral("s2"));
    EXPECT_EQ(items[4].songId, QStringLiteral("s6"));
    EXPECT_EQ(items[0].duration, 90);
}

TEST(ChatReplyCardRules, PodcastDurations)
{
    const struct
    {
        qint64 seconds;
        const char *text;
    } cases[] = {{0, ""}, {20, "0m"}, {30, "1m"}, {90, "2m"}, {3600, "1h"}, {3630, "1h 1m"}, {5400, "1h 30m"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatChatPodcastDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    ChatPodcastItem item;
    item.artistName = QStringLiteral("主播");
    // Without a duration the artist stands alone, with no separator.
    EXPECT_EQ(chatPodcastMetaLine(item), QStringLiteral("主播"));
    item.duration = 90;
    EXPECT_EQ(chatPodcastMetaLine(item), QStringLiteral("2m · 主播"));
}

// The first text is trimmed and joined to the amount by one space. If it is blank, the prefix
// takes its place. Without an amount no space is added, so the prefix comes back unchanged.
TEST(ChatReplyCardRules, PointsLine)
{
    const QString prefix = QStringLiteral("本次任务消耗：");
    EXPECT_EQ(chatPointsConsumptionLine(QStringLiteral(" 共消耗 "), QStringLiteral("3 积分"), prefix),
              QStringLiteral("共消耗 3 积分"));
    EXPECT_EQ(chatPointsConsumptionLine(QStringLiteral("  "), QStringLiteral("3"), prefix), prefix + QStringLiteral(" 3"));
    EXPECT_EQ(chatPointsConsumptionLine(QString(), QString(), prefix), prefix);
    EXPECT_EQ(chatPointsConsumptionLine(QString(), QString(), QString()), QString());
}

// Rows follow the order of the JSON text, b before a, and are not sorted by key. The fourth entry
// is dropped, and the number 2 becomes the text "2".
TEST(ChatReplyCardRules, GenericRowsAreTheFirstThreeEntries)
{
    const auto tree = json::WireTree::parse(R"({"b":"x","a":2,"c":true,"d":"hidden"})");
    ASSERT_TRUE(tree);
    const QList<ChatGenericCardRow> rows = chatGenericCardRows(tree->root());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (ChatGenericCardRow{QStringLiteral("b"), QStringLiteral("x")}));
    EXPECT_EQ(rows[1], (ChatGenericCardRow{QStringLiteral("a"), QStringLiteral("2")}));
    EXPECT_EQ(rows[2].key, QStringLiteral("c"));
}

} // namespace
} // namespace vexo
