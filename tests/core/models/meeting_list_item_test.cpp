/*
 * Checks how MeetingListItem rows are read, written back and copied, and also covers the failure
 * words and the mock's empty page. fixtureItems() unwraps a stored server page and parses its
 * rows; the reading, round trip and copy tests pick rows from it by position, so the row order in
 * the fixture matters. The other tests use inline values.
 */
#include "mock/meeting_mock.h"
#include "models/meeting_list_item.h"

#include "tests/core/models/json_fixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonObject;

namespace {

// A missing level in the envelope gives an undefined value, whose toMap() or toArray() is empty,
// so a wrong shape shows up as an empty list.
QList<MeetingListItem> fixtureItems()
{
    QList<MeetingListItem> items;
    const QCborArray list = test::fixture("meeting_list_page.json").toMap().value(QLatin1String("resContent")).toMap().value(QLatin1String("list")).toArray();
    for (const QCborValue &row : list)
        items.append(MeetingListItem::fromJson(row.toMap()));
    return items;
}

} // namespace

TEST(MeetingListItem, ReadsAServerPageWithOddValues)
{
    const QList<MeetingListItem> items = fixtureItems();
    ASSERT_EQ(items.size(), 3);
    const MeetingListItem &first = items[0];
    EXPECT_EQ(first.meetingId, "730112");
    EXPECT_EQ(first.totalDuration, 3600000);
    EXPECT_EQ(first.summaryStatus, 1);
    EXPECT_EQ(first.topicTags, (QStringList { "roadmap", "launch" }));
    EXPECT_TRUE(first.isDeviceRecordingDevice());
    EXPECT_EQ(first.createdDate(), QDateTime(QDate(2024, 6, 3), QTime(13, 20), Qt::LocalTime));

    // A topicTags string does not lose the page: the row reads without tags.
    const MeetingListItem &second = items[1];
    EXPECT_EQ(second.title, "Bad tags row");
    EXPECT_TRUE(second.topicTags.isEmpty());
    EXPECT_EQ(second.startTime, 0);
    EXPECT_EQ(second.userId, "");
    EXPECT_FALSE(second.isDeviceRecordingDevice());

    const MeetingListItem &third = items[2];
    EXPECT_EQ(third.startTime, 1717392000000LL);
    EXPECT_EQ(third.endTime, 0);
    // 1717392000000 ms is 2024-06-03 05:20 UTC. The creation date equals startTime here, the same
    // result as the fallback tested further down.
    EXPECT_EQ(third.createdDate(), QDateTime::fromMSecsSinceEpoch(1717392000000LL, Qt::LocalTime));
}

TEST(MeetingListItem, JsonRoundTripKeepsEveryField)
{
    for (const MeetingListItem &item : fixtureItems()) {
        // Both sides of the comparison have been through fromJson, so odd server values are
        // already normalised and the second pass must change nothing.
        const MeetingListItem again = MeetingListItem::fromJson(item.toJson());
        EXPECT_EQ(again.toJson(), item.toJson());
        EXPECT_EQ(again.topicTags, item.topicTags);
        EXPECT_EQ(again.startTime, item.startTime);
    }
    // The row with the bad tags still writes its 13 keys with their proper types. startTime has to
    // be an integer, as the wire parser tells 0 from 0.0.
    const QCborMap json = fixtureItems()[1].toJson();
    EXPECT_EQ(json.size(), 13);
    EXPECT_TRUE(json["summary"].isString());
    EXPECT_TRUE(json["startTime"].isInteger());
}

TEST(MeetingListItem, CreatedDateFallsBackToStartTime)
{
    // An empty createdAt falls through to startTime, and a startTime of 0 means unset, so the
    // result is nullopt and not a date in 1970.
    EXPECT_EQ(MeetingListItem::fromJson(jsonObject(R"({"createdAt": "", "startTime": 0})")).createdDate(), std::nullopt);
    // The trailing Z fixes the instant; the comparison holds in whatever zone the result is
    // expressed.
    EXPECT_EQ(MeetingListItem::fromJson(jsonObject(R"({"createdAt": "2024-06-03T05:20:00Z"})")).createdDate(),
        QDateTime(QDate(2024, 6, 3), QTime(5, 20), QTimeZone::utc()));
}

TEST(MeetingListItem, CopyWithReplacesOnlyGivenFields)
{
    const MeetingListItem item = fixtureItems()[0];
    // Only title is set; a field left unset in Changes means "keep", not "clear".
    MeetingListItem::Changes changes;
    changes.title = QStringLiteral("Renamed");
    const MeetingListItem copy = item.copyWith(changes);
    EXPECT_EQ(copy.title, "Renamed");
    EXPECT_EQ(copy.topicTags, item.topicTags);
    EXPECT_EQ(copy.startTime, item.startTime);
    EXPECT_EQ(copy.status, item.status);
}

// The match is case-sensitive and untrimmed, so "failed" and " Failed" are no failures. This is
// stricter than meetingModuleStatusOf, which accepts " MinutesFailed ". A missing status is no
// failure either.
TEST(MeetingListItem, ProcessingFailureWordsAreExact)
{
    struct Case { std::optional<QString> status; bool failed; };
    const Case cases[] = {
        { QString("MinutesFailed"), true }, { QString("Failed"), true }, { QString("Error"), true },
        { QString("UploadFailed"), true }, { QString("TranscriptFailed"), true }, { QString("failed"), false },
        { QString(" Failed"), false }, { QString("Completed"), false }, { std::nullopt, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isMeetingProcessingFailed(c.status), c.failed) << qPrintable(c.status.value_or("<none>"));
}

TEST(MeetingPage, MockEmptyPage)
{
    // The requested page number is handed back as pageId, and an empty page is not an error.
    const MeetingPage page = MeetingMock::emptyRecordsPage(3);
    EXPECT_TRUE(page.items.isEmpty());
    EXPECT_EQ(page.pageId, 3);
    EXPECT_EQ(page.pageSize, 20);
    EXPECT_EQ(page.totalCount, 0);
    EXPECT_FALSE(page.errorMessage.has_value());
}
