/*
 * Checks that model records survive the disk cache unchanged and that their written JSON has a
 * fixed shape. The fixture writes a list of records through toJson into a cache in a temporary
 * directory, reads it back through fromJson and compares the text both lists write. Each cached
 * model has its own test, which adds checks on the values most easily lost, such as large ids,
 * times with an offset and whole reals. The last test needs no cache: it looks at key order and
 * number kinds straight from toJson.
 */
#include "models/calendar_models.h"
#include "models/chat_model_catalog.h"
#include "models/conversation.h"
#include "models/meeting_list_item.h"
#include "models/message_center_item.h"
#include "models/system_calendar_models.h"
#include "repository/local_data_cache.h"
#include "utils/list_fingerprint.h"

#include "tests/core/models/json_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonObject;

namespace {

// Records that are cached go to disk as JSON text and come back through fromJson; what they write
// must come back to the same text, field order and number kinds included.
class ModelCacheRoundTrip : public ::testing::Test
{
protected:
    // Sends records to disk and back under one account id and the given key. A failed read comes
    // back as an empty list, so callers notice it as a size mismatch and not as an error here.
    template<typename T>
    QList<T> throughCache(const QList<T> &records, const char *key)
    {
        QCborArray list;
        for (const T &record : records)
            list.append(record.toJson());
        // EXPECT is needed here because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a list.
        EXPECT_TRUE(cache.write(QStringLiteral("1834567890123456789"), QString::fromLatin1(key),
                                QCborMap{{QStringLiteral("list"), list}})
                        .ok);
        const std::function<std::optional<QList<T>>(const QCborMap &)> decode = [](const QCborMap &payload) {
            QList<T> read;
            for (const QCborValue &row : payload.value(QStringLiteral("list")).toArray())
                read.append(T::fromJson(row.toMap()));
            return std::optional(read);
        };
        return cache.read<QList<T>>(QStringLiteral("1834567890123456789"), QString::fromLatin1(key), decode)
            .value_or(QList<T>{});
    }

    // Compares the written text and not the fields, so a changed key order or 121 in place of
    // 121.0 fails even where the values are equal. The ASSERT leaves only this helper, not the
    // calling test, which is why tests check the size again before they index.
    template<typename T>
    void expectSameWrittenForms(const QList<T> &before, const QList<T> &after)
    {
        ASSERT_EQ(before.size(), after.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            EXPECT_EQ(json::writeWire(before[i].toJson()), json::writeWire(after[i].toJson())) << "record " << i;
    }

    // The directory must be declared before the cache: members are built in this order, and the
    // cache takes its path. gtest makes a new fixture object for each test, so no test sees
    // another's files.
    QTemporaryDir dir;
    LocalDataCache cache{dir.path()};
};

// Returns the rows under resContent.list of a fixture. A missing key yields an empty map or array
// in Qt and no error, so a fixture of the wrong shape gives an empty list.
QList<QCborMap> fixtureRows(const char *name)
{
    QList<QCborMap> rows;
    for (const QCborValue &row : test::fixture(name).toMap().value(QLatin1String("resContent")).toMap().value(QLatin1String("list")).toArray())
        rows.append(row.toMap());
    return rows;
}

} // namespace

TEST_F(ModelCacheRoundTrip, MeetingListPage)
{
    QList<MeetingListItem> items;
    for (const QCborMap &row : fixtureRows("meeting_list_page.json"))
        items.append(MeetingListItem::fromJson(row));
    // Ids and times beyond 2^53 must keep every digit on disk.
    items.append(MeetingListItem::fromJson(jsonObject(R"({"meetingId": 1834567890123456789, "title": "会议 ✓",
        "startTime": 9007199254740993, "endTime": "9007199254740995", "topicTags": [" a ", 7, true]})")));
    const QList<MeetingListItem> again = throughCache(items, "meeting/list_p1");
    expectSameWrittenForms(items, again);
    // Stops the test before last() and the index are used on a list that a failed read left empty.
    ASSERT_EQ(again.size(), items.size());
    EXPECT_EQ(again.last().meetingId, "1834567890123456789");
    // A double would round this to 9007199254740992, so the exact match shows that the time stayed
    // an integer all the way. The end time was sent as text and is held as an integer too.
    EXPECT_EQ(again.last().startTime, 9007199254740993LL);
    EXPECT_EQ(again.last().endTime, 9007199254740995LL);
    // Tags are trimmed, and a number or boolean among them becomes its text and is not dropped.
    EXPECT_EQ(again.last().topicTags, (QStringList{"a", "7", "true"}));
    EXPECT_EQ(again[0].topicTags, items[0].topicTags);
}

TEST_F(ModelCacheRoundTrip, ConversationPage)
{
    QList<Conversation> conversations;
    for (const QCborMap &row : fixtureRows("conversation_page.json"))
        conversations.append(Conversation::fromJson(row));
    // Two empty lists would compare as equal, so without this line an empty fixture would pass.
    ASSERT_FALSE(conversations.isEmpty());
    const QList<Conversation> again = throughCache(conversations, "chat/conversations_p1");
    expectSameWrittenForms(conversations, again);
}

TEST_F(ModelCacheRoundTrip, MessageCenterItems)
{
    // The two items differ on purpose: the first has numeric ids and times without a zone, the
    // second a text id, an empty title and a time with an offset.
    const QList<MessageCenterItem> items{
        MessageCenterItem::fromJson(jsonObject(R"({"messageId": 1834567890123456789, "type": "meeting",
            "title": "纪要已生成", "body": "  Weekly sync  ", "relatedId": 730112, "landingPage": "vexo://meeting/730112",
            "createdAt": "2024-06-03 10:00:00", "readAt": "2024-06-03T11:22:33.045"})")),
        MessageCenterItem::fromJson(jsonObject(R"({"messageId": "m-2", "title": "", "createdAt": "2024-06-03T10:00:00+08:00"})")),
    };
    const QList<MessageCenterItem> again = throughCache(items, "message/center_p1");
    expectSameWrittenForms(items, again);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].messageId, "1834567890123456789");
    EXPECT_EQ(again[0].relatedId, QString("730112"));
    EXPECT_TRUE(again[0].isRead());
    // Compares the moment itself, which would shift if the +08:00 were lost on the way through the
    // cache.
    EXPECT_EQ(again[1].createdDateTime(), items[1].createdDateTime());
}

TEST_F(ModelCacheRoundTrip, SystemCalendarSnapshot)
{
    // The snapshot is one object, so it is wrapped in a list of one to fit the helper.
    const QList<SystemCalendarVal> vals{SystemCalendarVal::fromJson(test::fixture("system_calendar_val.json").toMap())};
    const QList<SystemCalendarVal> again = throughCache(vals, "calendar/system_sync");
    expectSameWrittenForms(vals, again);
    ASSERT_EQ(again.size(), 1);
    // Both the optional and the list inside it are checked first, since at(0) is valid only when
    // there is an entry.
    ASSERT_TRUE(again[0].scheduleList && !again[0].scheduleList->isEmpty());
    EXPECT_EQ(again[0].scheduleList->at(0).basicInfo->longitude, 121.0);
    // A whole longitude is sent as 121 and written back as a real.
    const QCborValue written = again[0].toJson().value(QLatin1String("scheduleList")).toArray().at(0).toMap()
                                   .value(QLatin1String("basicInfo")).toMap().value(QLatin1String("longitude"));
    EXPECT_TRUE(written.isDouble());
    EXPECT_TRUE(json::writeWire(again[0].toJson()).contains("121.0"));
    EXPECT_EQ(again[0].scheduleList->at(0).reminders, vals[0].scheduleList->at(0).reminders);
}

namespace {

// QCborMap iterates in the order keys were inserted, so this shows the order in which toJson added
// them.
QStringList cborKeysOf(const QCborMap &map)
{
    QStringList keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        keys << it.key().toString();
    return keys;
}

} // namespace

TEST(ModelWrittenForms, KeysComeInTheRecordsOwnOrder)
{
    // The input names recordingDeviceType first, yet meetingId leads the output: order comes from
    // the record and not from the JSON it was read from. Fields the input lacks, such as title,
    // are still written.
    EXPECT_EQ(cborKeysOf(MeetingListItem::fromJson(jsonObject(R"({"recordingDeviceType": "pc", "meetingId": "m"})")).toJson()),
              (QStringList{"meetingId", "userId", "title", "startTime", "endTime", "totalDuration", "summaryStatus",
                           "createdAt", "summary", "status", "topicTags", "classification", "recordingDeviceType"}));
    // Here type is written although it was not sent, while an absent relatedId is left out
    // altogether.
    EXPECT_EQ(cborKeysOf(MessageCenterItem::fromJson(jsonObject(R"({"readAt": "2024-06-03 11:00:00", "landingPage": "x",
        "createdAt": "2024-06-03 10:00:00", "body": "b", "title": "t", "messageId": "1"})")).toJson()),
              (QStringList{"messageId", "type", "title", "body", "landingPage", "createdAt", "readAt"}));
    EXPECT_EQ(cborKeysOf(Conversation::fromJson(jsonObject(R"({"updatedAt": 1717400000, "conversationId": "c"})")).toJson()),
              (QStringList{"conversationId", "title", "isRead", "createdAt", "updatedAt"}));
    EXPECT_EQ(cborKeysOf(ChatModelOption{}.toJson()),
              (QStringList{"model", "label", "shortLabel", "description", "minPlan", "unlocked"}));
    // Coordinates are reals on the wire even when whole.
    const CalendarLocationInfo place = CalendarLocationInfo::fromJson(jsonObject(R"({"longitude": 121, "latitude": 31, "name": " A "})"));
    // The name is trimmed and the missing location is written as empty text, so all four keys are
    // present.
    EXPECT_EQ(json::writeWire(place.toJson()), QByteArray(R"({"name":"A","location":"","longitude":121.0,"latitude":31.0})"));
}
