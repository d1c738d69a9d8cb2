/*
 * Checks that a model read from the light tree equals the same model read from QCborValue
 * containers. Each test parses one text into both trees, runs the matching reader on each and
 * compares the results, mostly by agreement instead of by fixed values. Whole records are compared
 * after being written back to wire text, so a differing field shows up there if the record writes
 * it.
 */
#include "common/json_wire.h"
#include "common/wire_tree.h"
#include "models/conversation.h"
#include "models/meeting_list_item.h"
#include "models/message_center_item.h"
#include "services/message_center/message_center_service.h"
#include "tests/core/models/wire_fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Every row of a page's "resContent.list" gives the same record, compared by its written form.
template<typename Record>
void expectSameRecordsFromPage(const char *fixture)
{
    const test::BothTrees page(test::modelFixtureText(fixture));
    const json::WireValue wireRows = page.tree.root()[QLatin1String("resContent")][QLatin1String("list")];
    const QCborArray cborRows = page.cbor.toMap().value(QLatin1String("resContent")).toMap().value(QLatin1String("list")).toArray();
    // Two empty lists would agree without a single row being compared, so the page must hold at
    // least two rows.
    ASSERT_GT(cborRows.size(), 1) << fixture;
    ASSERT_EQ(wireRows.size(), cborRows.size()) << fixture;
    for (qsizetype i = 0; i < cborRows.size(); ++i) {
        EXPECT_EQ(json::writeWire(Record::fromJson(wireRows.at(i)).toJson()),
                  json::writeWire(Record::fromJson(cborRows.at(i).toMap()).toJson()))
            << fixture << " row " << i;
    }
}

} // namespace

TEST(WireReaders, ConversationRowsReadAlikeFromBothTrees)
{
    expectSameRecordsFromPage<Conversation>("conversation_page.json");
}

TEST(WireReaders, MeetingListRowsReadAlikeFromBothTrees)
{
    expectSameRecordsFromPage<MeetingListItem>("meeting_list_page.json");
}

TEST(WireReaders, ConversationTimesReadAlikeFromBothTrees)
{
    const test::BothTrees values(R"([null, 1717400000, 1717400000123, 1717400000.5, " 1717400000 ", "0x10", "1.5e9",
        "2024-06-02 09:30:00", "never", true, [], {}])");
    const QCborArray cbor = values.cbor.toArray();
    // The two trees are compared with each other, not with a fixed time, and the trailing index
    // tells which input differed.
    for (qsizetype i = 0; i < cbor.size(); ++i)
        EXPECT_EQ(conversationTimestampMs(values.tree.root().at(i)), conversationTimestampMs(cbor.at(i))) << i;
}

// A message-center page with odd rows: ids as numbers, wrong kinds, blanks, a repeated key, a row
// that is no object and one without id.
TEST(WireReaders, MessageCenterPageReadsAlikeFromBothTrees)
{
    const test::BothTrees page(R"({"pageContent": [
        {"messageId": 5012, "type": "meeting", "title": "纪要", "body": "  ", "relatedId": 77, "readAt": null},
        {"messageId": "m-2", "type": null, "title": ["a"], "body": {"x": 1}, "landingPage": " detail ", "createdAt": 1.5},
        "not a row",
        {"messageId": "  ", "title": "no id"},
        {"messageId": "m-3", "readAt": "2024-06-03 10:00:00", "readAt": "", "relatedTitle": true}
    ], "pageId": 2.9, "pageSize": "30", "totalCount": -4, "pageId": 3})");
    const MessageCenterListPage fromWire = MessageCenterListPage::fromJson(page.tree.root());
    const MessageCenterListPage fromCbor = MessageCenterListPage::fromJson(page.cbor.toMap());
    EXPECT_EQ(json::writeWire(fromWire.toJson()), json::writeWire(fromCbor.toJson()));
    // Five rows go in and three come out: 5012, m-2 and m-3. The bare string and the row with a
    // blank id are dropped.
    ASSERT_EQ(fromWire.items.size(), 3);
    EXPECT_EQ(fromWire.items[0].messageId, QStringLiteral("5012"));
    // The row m-3 has readAt twice; the later, empty value wins, so it counts as unread.
    EXPECT_FALSE(fromWire.items[2].isRead());
    // The repeated pageId ends as 3, not 2.9, and below the text "30" reads as 30 and the negative
    // total becomes 0.
    EXPECT_EQ(fromWire.pageId, 3);
    EXPECT_EQ(fromWire.pageSize, 30);
    EXPECT_EQ(fromWire.totalCount, 0);
}
