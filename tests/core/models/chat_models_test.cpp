/*
 * Checks how the chat and message models read server JSON whose fields may be missing, blank or of
 * the wrong type. The recurring rule is that one odd value reads as absent or takes a default, so
 * the page, card or list around it survives. Models that can write JSON are also sent through
 * toJson and back to show that nothing is lost and absent fields stay out. Other tests cover the
 * choices built on the parsed values: sorting conversations, picking the chat model in use,
 * confirming card items and selecting connectors that need action.
 */
#include "models/chat_connector_status.h"
#include "models/chat_model_catalog.h"
#include "models/chat_schedule_card.h"
#include "models/conversation.h"
#include "models/message_center_item.h"

#include "tests/core/models/json_fixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonObject;
using vexo::test::jsonValue;

namespace {

// Goes down to resContent.list by hand and converts the rows one at a time. QCborValue returns an
// empty container when a key is missing or has another type, so a wrong path would give an empty
// list; the size check in the first test catches that.
QList<Conversation> fixtureConversations()
{
    QList<Conversation> result;
    const QCborArray list = test::fixture("conversation_page.json").toMap().value(QLatin1String("resContent")).toMap().value(QLatin1String("list")).toArray();
    for (const QCborValue &row : list)
        result.append(Conversation::fromJson(row.toMap()));
    return result;
}

} // namespace

TEST(Conversation, ReadsAPageWithOneBadEntryKept)
{
    const QList<Conversation> c = fixtureConversations();
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c[0].conversationId, "88123");
    EXPECT_TRUE(c[0].isRead);
    EXPECT_EQ(c[0].updatedAtMs, 1717400000000LL);
    EXPECT_EQ(c[1].updatedAtMs, 1717400000000LL);
    EXPECT_FALSE(c[1].isRead);
    // The field is optional, so the expected text is spelled as a QString to compare with the
    // value it holds.
    EXPECT_EQ(c[1].researchStatus, QString("RUNNING"));
    // A numeric title and researchStatus read as absent instead of failing the page.
    EXPECT_EQ(c[2].title, "");
    EXPECT_EQ(c[2].researchStatus, std::nullopt);
    // The expected value is built as local time because the fixture's time carries no offset, so
    // the milliseconds depend on the machine's zone.
    EXPECT_EQ(c[4].updatedAtMs, QDateTime(QDate(2024, 6, 3), QTime(23, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

TEST(Conversation, TimestampRule)
{
    struct Case { const char *json; qint64 ms; };
    // Numbers of the size of present-day seconds are multiplied by 1000, and larger ones are taken
    // as milliseconds already. 1717400000.0005 s becomes 1717400000000.5 ms and rounds up to
    // ...001. Small values such as 0 and -20 pass unscaled. Numeric text may have blanks or an
    // exponent, but text that is not a finite number or a date gives 0.
    const Case cases[] = {
        { "1717400000", 1717400000000LL }, { "1717400000000", 1717400000000LL }, { R"("  1717400000 ")", 1717400000000LL },
        { "1717400000.0005", 1717400000001LL }, { R"("1.7174e9")", 1717400000000LL }, { "0", 0 }, { "-20", -20 },
        { R"("")", 0 }, { "null", 0 }, { R"("garbage")", 0 }, { R"("Infinity")", 0 },
        { R"("2024-06-03T04:00:00Z")", QDateTime(QDate(2024, 6, 3), QTime(4, 0), QTimeZone::utc()).toMSecsSinceEpoch() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(conversationTimestampMs(jsonValue(c.json)), c.ms) << c.json;
}

TEST(Conversation, JsonRoundTripAndOptionalKeys)
{
    for (const Conversation &c : fixtureConversations()) {
        // Written JSON is compared with written JSON, so reading and writing must agree on the
        // keys; the timestamp is checked separately in milliseconds.
        const Conversation again = Conversation::fromJson(c.toJson());
        EXPECT_EQ(again.toJson(), c.toJson());
        EXPECT_EQ(again.updatedAtMs, c.updatedAtMs);
    }
    // The third conversation has neither an update time nor a usable research status. Both keys
    // are omitted, not written as 0 or null, so reading the result again still finds them absent.
    const QCborMap zero = fixtureConversations()[2].toJson();
    EXPECT_FALSE(zero.contains(QLatin1String("updatedAt")));
    EXPECT_FALSE(zero.contains(QLatin1String("researchStatus")));
    // Fields left unset in Changes keep the value of the original, so marking as read must not
    // clear the research status.
    Conversation::Changes changes;
    changes.isRead = true;
    const Conversation read = fixtureConversations()[1].copyWith(changes);
    EXPECT_TRUE(read.isRead);
    EXPECT_EQ(read.researchStatus, QString("RUNNING"));
}

TEST(Conversation, SortsByRecentActivity)
{
    QList<Conversation> c = fixtureConversations();
    // The comparator puts the newest first. The first two conversations of the fixture have the
    // same update time, and the checks below do not depend on which of them comes before the
    // other.
    std::sort(c.begin(), c.end(), Conversation::compareByRecentActivity);
    QStringList order;
    for (const Conversation &x : c)
        order.append(x.conversationId);
    // c-3 has no updatedAt and sorts by its createdAt; c-4 has neither and sorts last. c-5's local
    // 23:00 on 3 June is later than the others' 07:33 UTC in every zone from UTC-12 to UTC+14.
    EXPECT_EQ(order.last(), "c-4");
    EXPECT_EQ(order.first(), "c-5");
    EXPECT_EQ(order.indexOf("c-3"), 3);
    // With neither time present there is no activity date at all, as opposed to one at epoch 0.
    EXPECT_FALSE(c.last().activityDateTime().has_value());
}

TEST(ChatHistory, TimestampSecondsOrMilliseconds)
{
    // Seconds and milliseconds for the same moment must give equal results. Presence is asserted
    // first, because two empty optionals would compare equal as well.
    const auto seconds = historyMessageTimestamp(jsonObject(R"({"timestamp": 1717400000})"));
    const auto millis = historyMessageTimestamp(jsonObject(R"({"timestamp": 1717400000000})"));
    ASSERT_TRUE(seconds.has_value());
    EXPECT_EQ(seconds, millis);
    // A timestamp of 0 counts as missing, so createdAt is used and read as local time. Unlike
    // timestamp, createdAt must be text: the number 5 below gives nothing.
    EXPECT_EQ(historyMessageTimestamp(jsonObject(R"({"timestamp": 0, "createdAt": "2024-06-03 12:00:00"})")),
        QDateTime(QDate(2024, 6, 3), QTime(12, 0), Qt::LocalTime));
    EXPECT_EQ(historyMessageTimestamp(jsonObject(R"({"createdAt": 5})")), std::nullopt);
    EXPECT_EQ(historyMessageTimestamp(jsonObject(R"({"createdAt": "  "})")), std::nullopt);
    EXPECT_EQ(messageRoleFromText(QString("assistant")), MessageRole::assistant);
    // A message without a role is taken to be from the user.
    EXPECT_EQ(messageRoleFromText(std::nullopt), MessageRole::user);
}

TEST(ChatHistory, PageAndShareResult)
{
    BasicMessagePage<int> page;
    // An empty cursor means there is no further page. The element type plays no part in this, so
    // int is enough here.
    page.nextCursor = QString();
    EXPECT_FALSE(page.hasMore());
    page.nextCursor = QStringLiteral("c1");
    EXPECT_TRUE(page.hasMore());
    MessageShareCreateResult share;
    // Success depends on a share URL that is more than blanks.
    share.shareUrl = QStringLiteral("  ");
    EXPECT_FALSE(share.isSuccess());
    share.shareUrl = QStringLiteral("https://s.example.com/x");
    EXPECT_TRUE(share.isSuccess());
}

namespace {

// The braces fill ModelOptionItem by position, so a change to the order of its members has to be
// repeated here. The fifth value is true for all options made by this helper.
ModelOptionItem option(const char *id, const char *plan, const char *label = "", bool selected = false)
{
    return ModelOptionItem { id, label, {}, plan, true, selected };
}

// Reduces the catalog to its ids in order, so one comparison covers both sorting and filtering.
QStringList modelIds(const ChatModelCatalog &catalog)
{
    QStringList ids;
    for (const ChatModelOption &o : catalog.modelList)
        ids.append(o.model);
    return ids;
}

} // namespace

TEST(ChatModelCatalog, OrdersByPlanAndPicksTheModelInUse)
{
    // Just the "chat" scenario should feed the catalog; the model "m-x" of the other scenario must
    // not appear. The chat scenario's own model is blank, so the model in use has to come from its
    // options.
    ModelSettingsData settings;
    settings.scenarios = { ModelScenarioItem { "meeting", "m-x", {} },
        ModelScenarioItem { "chat", "  ",
            { option("max", "MAX"), option("free", ""), option("pro", "pro", "", true), option("odd", "ULTRA"),
                option("free2", "FREE", "Lite") } } };
    const ChatModelCatalog catalog = ChatModelCatalog::fromModelSettingsData(settings);
    // An empty plan ranks with FREE, plan names ignore case, and the unknown ULTRA goes last.
    // "free" and "free2" have equal rank and keep their input order.
    EXPECT_EQ(modelIds(catalog), (QStringList { "free", "free2", "pro", "max", "odd" }));
    EXPECT_EQ(catalog.modelToUse, "pro");

    // With nothing selected, the home summary is trimmed and matched against the labels: " Lite "
    // finds the option labelled "Lite", which is free2.
    settings.scenarios[1].options[2].selected = false;
    settings.homeSummary = QStringLiteral(" Lite ");
    EXPECT_EQ(ChatModelCatalog::fromModelSettingsData(settings).modelToUse, "free2");

    // The first selected option counts even with an empty id; the summary decides then.
    settings.scenarios[1].options.prepend(option("", "FREE", "", true));
    const ChatModelCatalog emptySelected = ChatModelCatalog::fromModelSettingsData(settings);
    EXPECT_EQ(emptySelected.modelToUse, "free2");
    // Six options went in. The one with the empty id is left out of the list although it was the
    // selected one.
    EXPECT_EQ(emptySelected.modelList.size(), 5);

    // Removing the chat scenario leaves just the meeting one, and the catalog is then empty
    // instead of borrowing its model.
    settings.scenarios.removeAt(1);
    const ChatModelCatalog none = ChatModelCatalog::fromModelSettingsData(settings);
    EXPECT_TRUE(none.modelList.isEmpty());
    EXPECT_EQ(none.modelToUse, "");
}

TEST(ChatModelCatalog, LabelsAndJson)
{
    // This option has no label, so the header shows its id.
    const ChatModelOption bare = ChatModelOption::fromScenarioOption(option("gpt-x", "PLUS"));
    EXPECT_EQ(bare.headerLabel(), "gpt-x");
    ChatModelCatalog catalog { "gpt-x", { bare } };
    const QCborMap json = catalog.toJson();
    EXPECT_EQ(json["modelToUse"].toString(), "gpt-x");
    EXPECT_EQ(json.value(QLatin1String("modelList")).toArray().at(0).toMap().value(QLatin1String("minPlan")).toString(), "PLUS");
    // The rank lookup trims and ignores case, while the JSON above keeps the plan as it was given.
    EXPECT_EQ(chatModelPlanRank(" plus "), 1);
}

TEST(ChatScheduleCard, ReadsACardKeepingOddRows)
{
    // tryParse takes the card as text, so the fixture is serialised again first. Its second
    // argument carries extra data that may override the card's state, and an undefined value
    // leaves the defaults.
    const QString text = QString::fromUtf8(json::writeWire(test::fixture("schedule_card.json")));
    const auto card = ChatScheduleCardData::tryParse(text, QCborValue());
    ASSERT_TRUE(card.has_value());
    ASSERT_EQ(card->items.size(), 3);
    EXPECT_EQ(card->items[0].scheduleId, "501");
    EXPECT_EQ(card->items[0].startTime->toMSecsSinceEpoch(), 1717405200000LL);
    // The end is 1800000 ms, half an hour, after the start.
    EXPECT_EQ(card->items[0].endTime->toMSecsSinceEpoch(), 1717407000000LL);
    // A numeric title and icon read as absent instead of failing the card.
    EXPECT_EQ(card->items[1].title, "");
    EXPECT_FALSE(card->items[1].startTime.has_value());
    EXPECT_FALSE(card->items[1].endTime.has_value());
    EXPECT_EQ(card->status, ChatScheduleCardStatus::notCreated);

    // A status in the extra data replaces the default. Once the card is completed its items count
    // as confirmed without any selection.
    const auto completed = ChatScheduleCardData::tryParse(text, jsonValue(R"({"status": 4})"));
    EXPECT_EQ(completed->status, ChatScheduleCardStatus::completed);
    for (const auto &item : completed->items)
        EXPECT_TRUE(completed->isConfirmed(item));

    const auto ignoredExtra = ChatScheduleCardData::tryParse(text, jsonValue(R"({"other": 4})"));
    EXPECT_EQ(ignoredExtra->status, ChatScheduleCardStatus::notCreated);

    // Empty ids are dropped and the number 9 becomes text. The first item has scheduleId "501" but
    // is confirmed by "r-501", so the selection does not rest on scheduleId alone.
    const auto selected = ChatScheduleCardData::tryParse(text, jsonValue(R"({"selectIdList": ["r-501", "", 9]})"));
    EXPECT_EQ(selected->selectedIds, (QStringList { "r-501", "9" }));
    EXPECT_TRUE(selected->isConfirmed(selected->items[0]));
    EXPECT_FALSE(selected->isConfirmed(selected->items[1]));
    EXPECT_FALSE(selected->isConfirmed(selected->items[2]));
}

TEST(ChatScheduleCard, MissingPartsGiveNoCard)
{
    // Text that is not JSON, data without a schedule list, and data that is not an object give no
    // card. A list that is present but empty still gives one, without items.
    EXPECT_FALSE(ChatScheduleCardData::tryParse("not json", {}).has_value());
    EXPECT_FALSE(ChatScheduleCardData::tryParse(R"({"data": {}})", {}).has_value());
    EXPECT_FALSE(ChatScheduleCardData::tryParse(R"({"data": "x"})", {}).has_value());
    const auto empty = ChatScheduleCardData::tryParse(R"({"data": {"scheduleList": []}})", {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->items.isEmpty());
}

TEST(ChatScheduleCard, StatusCodes)
{
    struct Case { const char *json; ChatScheduleCardStatus status; };
    // Codes count as whole numbers, or as text spelling one, so "2" works while 2.0 and "2.0" do
    // not. Unknown or missing codes fall back to notCreated.
    const Case cases[] = {
        { R"("2")", ChatScheduleCardStatus::created }, { "7", ChatScheduleCardStatus::pendingDelete },
        { "2.5", ChatScheduleCardStatus::notCreated }, { "2.0", ChatScheduleCardStatus::notCreated },
        { R"("2.0")", ChatScheduleCardStatus::notCreated },
        { "9", ChatScheduleCardStatus::notCreated }, { "null", ChatScheduleCardStatus::notCreated },
    };
    for (const Case &c : cases)
        EXPECT_EQ(chatScheduleCardStatusFromCode(jsonValue(c.json)), c.status) << c.json;
}

TEST(ChatConnectorStatus, ReadsConnectorsAndListsTheOnesNeedingAction)
{
    // The rows mix usable, already connected and malformed entries. Three of six should remain, in
    // input order.
    const QCborMap extra = jsonObject(R"({"connectors": [
        {"app": "GOOGLE_DRIVE", "provider": "google", "status": "Action_Required"},
        {"app": "lark", "status": "", "connected": true},
        {"app": "crm-x", "provider": "microsoft", "status": "partial", "displayName": 5, "display_name": " CRM "},
        {"provider": "google"},
        {"app": 12, "displayName": "Numeric app"},
        "junk"
    ]})");
    const auto items = ChatConnectorStatusItem::listFromExtra(extra);
    // lark is left out because its connected flag makes up for the empty status. The row without
    // app or name and the bare string are dropped. The row with a numeric app stays, since its
    // display name is usable.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].displayName, "Google Drive");
    // Status text is matched without regard to case.
    EXPECT_EQ(items[0].connectionStatus(), ConnectorConnectionStatus::actionRequired);
    EXPECT_EQ(items[0].brandIconAsset(), QString("assets/icons/vexo/brand-google-drive.svg"));
    // The numeric displayName is skipped in favour of display_name, which is trimmed. For the icon
    // the unknown app "crm-x" falls back to its provider, microsoft.
    EXPECT_EQ(items[1].displayName, "CRM");
    EXPECT_EQ(items[1].brandIconAsset(), QString("assets/icons/vexo/brand-outlook.svg"));
    EXPECT_EQ(items[2].app, "");
    EXPECT_EQ(items[2].displayName, "Numeric app");

    // Without a status, the connected flag supplies "connected", and a known app without a display
    // name gets a built-in one.
    const auto lark = ChatConnectorStatusItem::fromJson(jsonObject(R"({"app": "lark", "connected": true})"));
    EXPECT_EQ(lark.displayName, "Feishu");
    EXPECT_EQ(lark.status, "connected");
    EXPECT_TRUE(lark.isFullyConnected());
    EXPECT_TRUE(ChatConnectorStatusItem::listFromExtra(std::nullopt).isEmpty());
    EXPECT_TRUE(ChatConnectorStatusItem::listFromExtra(jsonObject(R"({"connectors": {}})")).isEmpty());
    // If neither the app nor the provider is known there is no icon, and the result is nullopt,
    // not an empty path.
    EXPECT_EQ(ChatConnectorStatusItem::fromJson(jsonObject(R"({"app": "x", "provider": "acme"})")).brandIconAsset(),
        std::nullopt);
}

TEST(MessageCenterItem, ReadsWritesAndMarksRead)
{
    // The numeric id becomes text, and optional fields holding just blanks read as absent. The
    // blank readAt therefore means unread.
    const MessageCenterItem item = MessageCenterItem::fromJson(jsonObject(R"({"messageId": 5012, "type": "meeting",
        "title": "Minutes ready", "relatedId": "  ", "relatedTitle": " Design review ", "landingPage": "vexo://meeting/9",
        "createdAt": "2024-06-03 10:00:00", "readAt": "   "})"));
    EXPECT_EQ(item.messageId, "5012");
    EXPECT_EQ(item.body, std::nullopt);
    EXPECT_EQ(item.relatedId, std::nullopt);
    EXPECT_EQ(item.relatedTitle, QString("Design review"));
    EXPECT_FALSE(item.isRead());
    // Absent fields are left out of the JSON, which is why reading it back and writing it again
    // gives an equal map.
    const QCborMap json = item.toJson();
    EXPECT_FALSE(json.contains(QLatin1String("body")));
    EXPECT_FALSE(json.contains(QLatin1String("relatedId")));
    EXPECT_FALSE(json.contains(QLatin1String("readAt")));
    EXPECT_EQ(MessageCenterItem::fromJson(json).toJson(), json);

    const QDateTime at(QDate(2024, 6, 3), QTime(11, 22, 33, 45), Qt::LocalTime);
    // markRead returns a changed copy; the original is const and keeps its unread state. The time
    // is stored as local ISO text without an offset, with milliseconds padded to three digits, so
    // 45 ms becomes ".045".
    const MessageCenterItem read = item.markRead(at);
    EXPECT_TRUE(read.isRead());
    EXPECT_EQ(read.readAt, QString("2024-06-03T11:22:33.045"));
    EXPECT_EQ(read.landingPage, item.landingPage);
    EXPECT_EQ(read.createdAt, item.createdAt);
    EXPECT_EQ(MessageCenterItem::fromJson(read.toJson()).readAt, read.readAt);

    EXPECT_EQ(item.createdDateTime(), QDateTime(QDate(2024, 6, 3), QTime(10, 0), Qt::LocalTime));
    // A time marked as UTC keeps its instant but is returned in local time, so it can be displayed
    // without converting it again. Equality alone would not show this, hence the check of the time
    // spec.
    const auto utc = MessageCenterItem::fromJson(jsonObject(R"({"createdAt": "2024-06-03T10:00:00Z"})")).createdDateTime();
    EXPECT_EQ(utc, QDateTime(QDate(2024, 6, 3), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(utc->timeSpec(), Qt::LocalTime);
}
