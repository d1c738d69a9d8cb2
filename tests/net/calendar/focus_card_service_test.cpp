/*
 * Submits schedule cards from a chat answer and compares three things: the body that was sent, the
 * result that came back and the schedules the gateway then holds. A card has to be planted in the
 * gateway's chat state first, because that step also sets the conversation id which the submit
 * helper sends. The ids s1 and r1 tie the planted row, the stored schedule and the submitted lists
 * together.
 */
#include "services/calendar/focus_card_service.h"
#include "tests/net/calendar/calendar_test_support.h"
#include "tools/gateway/calendar_state.h"
#include "tools/gateway/chat_state.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace vexo;
using vexo::test::localAt;
using vexo::test::wireSchedule;

namespace {

// A signed-in user with one answer whose card proposes one schedule.
class FocusCardServiceTest : public vexo::test::CalendarFixture
{
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        cards = std::make_unique<FocusCardService>(http(), [this] { return session(); });
    }

    void proposeCard(int status, const QJsonObject &row)
    {
        // Written straight into the gateway's state, so planting a card adds nothing to the
        // request log.
        auto &chat = gateway().areaState<gateway::ChatState>();
        gateway::ChatState::Conversation &conversation = chat.create(userId, QStringLiteral("日程"));
        // Each planted card opens a new conversation, and later submits address the latest one.
        conversationId = conversation.conversationId;
        // The card travels as JSON text inside the text field of a content part, so it is
        // serialised below and not nested as an object.
        const QJsonObject card{{"name", "FocusCard"}, {"type", "card"},
                               {"data", QJsonObject{{"status", status}, {"scheduleList", QJsonArray{row}}}}};
        conversation.messages.append(QJsonObject{
            {"messageId", "am-1"},
            {"role", "assistant"},
            {"contentJson", QJsonArray{QJsonObject{{"type", "text"}, {"subType", "card"}, {"contentId", "card-1"},
                                                   {"text", QString::fromUtf8(QJsonDocument(card).toJson())}}}}});
    }

    // The default ids match those of proposedRow, and the message and content ids match those
    // planted by proposeCard.
    FocusCardActionResult submit(ChatScheduleCardStatus status, QStringList ids = {"s1"}, QStringList rules = {"r1"})
    {
        return run(cards->submit(conversationId, QStringLiteral("am-1"), QStringLiteral("card-1"), ids, rules, status));
    }

    std::unique_ptr<FocusCardService> cards;
    QString conversationId;
};

QJsonObject proposedRow(const QString &title)
{
    QJsonObject row = wireSchedule("s1", title, localAt(2024, 3, 6, 10), localAt(2024, 3, 6, 11));
    // wireSchedule would give this row the rule id "rule-s1"; the insert below replaces it with
    // r1, the one submit sends.
    row.insert("scheduleRuleId", "r1");
    return row;
}

} // namespace

TEST_F(FocusCardServiceTest, EachStatusSendsItsEntryTypeAndTheServerCarriesItOut)
{
    // Creating goes from no stored schedule to one, updating keeps one, and deleting goes from one
    // to none. A query sends the same entry type as creating.
    const struct
    {
        ChatScheduleCardStatus status;
        int entryType;
        qsizetype storedAfter;
    } cases[] = {
        {ChatScheduleCardStatus::notCreated, 0, 1},
        {ChatScheduleCardStatus::pendingUpdate, 1, 1},
        {ChatScheduleCardStatus::pendingDelete, 2, 0},
        {ChatScheduleCardStatus::query, 0, 1},
    };
    for (const auto &c : cases) {
        // Removes what the previous case stored, so the count at the end belongs to this case
        // alone.
        setSchedules({});
        // The request log runs on through all cases, so the new request is found by comparing with
        // the count before.
        const qsizetype before = gateway().requestsTo(FocusCardService::kPath + "20001").size();
        proposeCard(1, proposedRow(QStringLiteral("评审")));
        // Updating and deleting need a stored schedule with the same ids to act on. Its title
        // differs from the card's, so an update that did nothing would show.
        if (c.entryType != 0)
            setSchedules({proposedRow(QStringLiteral("旧标题"))});
        const FocusCardActionResult result = submit(c.status);
        ASSERT_TRUE(result.ok) << c.entryType << " " << result.errorMessage.value_or(QString()).toStdString();
        // Changed events come back only for updating and deleting, the cases that touch an
        // existing schedule.
        EXPECT_EQ(result.changedEvents.has_value(), c.entryType != 0) << c.entryType;
        const auto sent = gateway().requestsTo(FocusCardService::kPath + "20001");
        ASSERT_EQ(sent.size(), before + 1);
        const QJsonObject body = sent.last().bodyObject();
        // The default of -1 makes a missing key fail, where 0 would pass for a real value.
        EXPECT_EQ(body.value("enterType").toInt(-1), c.entryType);
        EXPECT_EQ(body.value("focusType").toInt(-1), 0);
        EXPECT_EQ(body.value("idList").toArray(), QJsonArray{"s1"});
        EXPECT_EQ(body.value("ruleIdList").toArray(), QJsonArray{"r1"});
        const auto &stored = gateway().areaState<gateway::CalendarState>().of(userId, false).schedules;
        ASSERT_EQ(stored.size(), c.storedAfter) << c.entryType;
        // After a deletion there is no first element to look at.
        if (c.storedAfter) {
            EXPECT_EQ(stored[0].value("title").toString(), QStringLiteral("评审")) << c.entryType;
        }
    }
}

TEST_F(FocusCardServiceTest, MissingPartsAndFailuresAreReportedWithoutThrowing)
{
    proposeCard(1, proposedRow(QStringLiteral("评审")));
    // An empty schedule list or an empty rule list is enough to stop the call before anything is
    // sent, as the empty log below confirms.
    EXPECT_EQ(submit(ChatScheduleCardStatus::notCreated, {}).errorMessage, FocusCardService::kIncomplete);
    EXPECT_EQ(submit(ChatScheduleCardStatus::notCreated, {"s1"}, {}).errorMessage, FocusCardService::kIncomplete);
    EXPECT_TRUE(gateway().requestsTo(FocusCardService::kPath + "20001").isEmpty());

    // The server's text is used when it says something. A blank one, or a plain 500, falls back to
    // a word for the action: create, modify or delete, depending on the card's status.
    const struct
    {
        int status;
        const char *resCode;
        const char *resMessage;
        ChatScheduleCardStatus card;
        QString expected;
    } faults[] = {
        {0, "BUSY", "服务繁忙", ChatScheduleCardStatus::notCreated, QStringLiteral("服务繁忙")},
        {0, "BUSY", " ", ChatScheduleCardStatus::notCreated, QStringLiteral("create")},
        {0, "BUSY", " ", ChatScheduleCardStatus::pendingUpdate, QStringLiteral("modify")},
        {500, "", "", ChatScheduleCardStatus::pendingDelete, QStringLiteral("delete")},
    };
    for (const auto &f : faults) {
        failNext(FocusCardService::kPath + "20001", f.status, f.resCode, f.resMessage);
        const FocusCardActionResult result = submit(f.card);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorMessage, f.expected) << f.resCode;
        gateway().clearFaults();
    }
    // "200" counts as success here, unlike the schedule calls.
    failNext(FocusCardService::kPath + "20001", 0, "200", "done");
    EXPECT_TRUE(submit(ChatScheduleCardStatus::notCreated).ok);
    gateway().clearFaults();

    signOut();
    // The ids are complete here, so the answer can only come from the missing session.
    EXPECT_EQ(submit(ChatScheduleCardStatus::notCreated).errorMessage, FocusCardService::kSessionExpired);
}
