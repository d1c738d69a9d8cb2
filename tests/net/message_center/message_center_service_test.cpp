/*
 * Runs the message-center calls end to end against the test gateway and checks both what the
 * service returns and what the gateway received or stored. The fixture's control helpers seed the
 * inbox, the service calls go through run, and storedItems then shows the inbox without asking the
 * service. Two tests leave the gateway out and feed the page reader and the answer reader
 * directly. Seeding has to come before the calls, since the expected counts and titles follow from
 * it.
 */
#include "tests/net/message_center/message_center_test_support.h"

#include "common/json_wire.h"

using namespace vexo;

namespace {

using MessageCenterServiceTest = vexo::test::MessageCenterFixture;

} // namespace

TEST_F(MessageCenterServiceTest, ListsPagesOfTwentyFromTheFirst)
{
    // 45 messages at 20 a page give pages of 20, 20 and 5, so page 3 is the last with items and
    // page 4 the first without.
    fillInbox(45);
    const auto first = run(service->list(userId, 1));
    // The streamed text is evaluated only when the assertion fails, so error is dereferenced only
    // when there is one.
    ASSERT_TRUE(first.ok()) << first.error->describe().toStdString();
    EXPECT_EQ(first.page->items.size(), 20);
    EXPECT_EQ(first.page->totalCount, 45);
    EXPECT_EQ(first.page->pageId, 1);
    EXPECT_EQ(first.page->items.front().title, "Message 1");

    const auto third = run(service->list(userId, 3));
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third.page->items.size(), 5);
    EXPECT_EQ(third.page->items.back().title, "Message 45");
    // A page past the end is a success with no items, so a caller that pages until nothing comes
    // back meets no error.
    const auto beyond = run(service->list(userId, 4));
    ASSERT_TRUE(beyond.ok());
    EXPECT_TRUE(beyond.page->items.isEmpty());

    // The three list calls above must show up as three requests in call order, which makes sent[0]
    // the one for page 1.
    const auto sent = gateway().requestsTo(MessageCenterService::kBasePath + "list");
    ASSERT_EQ(sent.size(), 3);
    const QJsonObject body = sent[0].bodyObject();
    EXPECT_EQ(body.value("userId").toString(), "10001");
    EXPECT_EQ(body.value("pageId").toInt(), 1);
    EXPECT_EQ(body.value("pageSize").toInt(), 20);
}

TEST_F(MessageCenterServiceTest, ReadReadAllAndClearChangeTheInbox)
{
    fillInbox(3);
    const QString firstId = storedItems()[0].toObject().value("messageId").toString();
    ASSERT_TRUE(run(service->markRead(userId, firstId)).ok());
    auto page = run(service->list(userId, 1));
    EXPECT_TRUE(page.page->items[0].isRead());
    // Only the message with the given id changes; its neighbour stays unread.
    EXPECT_FALSE(page.page->items[1].isRead());

    const auto unknown = run(service->markRead(userId, QStringLiteral("nope")));
    ASSERT_FALSE(unknown.ok());
    // The gateway's own code comes through unchanged, so a caller can tell an unknown message from
    // a transport failure.
    EXPECT_EQ(unknown.error->resCode, "MESSAGE_NOT_FOUND");

    ASSERT_TRUE(run(service->markAllRead(userId)).ok());
    // A page is a snapshot of the inbox at the time of the call, so it is fetched again after each
    // change.
    page = run(service->list(userId, 1));
    for (const auto &item : page.page->items)
        EXPECT_TRUE(item.isRead()) << item.messageId.toStdString();

    ASSERT_TRUE(run(service->clear(userId)).ok());
    page = run(service->list(userId, 1));
    EXPECT_TRUE(page.page->items.isEmpty());
    EXPECT_EQ(page.page->totalCount, 0);
}

TEST_F(MessageCenterServiceTest, FailuresAreResultsWithTheirCause)
{
    fillInbox(2);
    struct Case
    {
        // Serves twice: as the last part of the path that is made to fail, and as the choice of
        // the service call below.
        const char *call;
        // A case fails either by HTTP status or by resCode, with 0 or an empty text for the one
        // not used. A bad status becomes NETWORK, while a resCode is passed on as it is.
        int status;
        const char *resCode;
        const char *expectedCode;
    };
    const Case cases[] = {
        {"list", 500, "", "NETWORK"},
        {"list", 0, "SERVER_BUSY", "SERVER_BUSY"},
        {"read", 503, "", "NETWORK"},
        {"read-all", 0, "SERVER_BUSY", "SERVER_BUSY"},
        {"clear", 500, "", "NETWORK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // Set just before the call it should hit. The first two cases both fail "list" but expect
        // NETWORK and then SERVER_BUSY, so the first fault must be used up by its own call. The
        // storedItems call in the "read" case goes to a control path and does not consume the
        // fault.
        failNext(QString::fromLatin1(c.call), c.status, QString::fromLatin1(c.resCode));
        std::optional<MessageCenterError> error;
        const QString call = QString::fromLatin1(c.call);
        if (call == "list")
            error = run(service->list(userId, 1)).error;
        else if (call == "read")
            error = run(service->markRead(userId, storedItems()[0].toObject().value("messageId").toString())).error;
        else if (call == "read-all")
            error = run(service->markAllRead(userId)).error;
        else
            error = run(service->clear(userId)).error;
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->resCode, c.expectedCode);
    }
    // Nothing of that reached the inbox.
    EXPECT_EQ(storedItems().size(), 2);
    // Neither the failed read nor the failed read-all left a read mark on the first message.
    EXPECT_FALSE(storedItems()[0].toObject().contains("readAt"));
}

TEST(MessageCenterListPage, ReadsTolerantlyAndDropsItemsWithoutAnId)
{
    // Values of the wrong JSON type are converted: the id 7 becomes the text "7", and "2" and "41"
    // become numbers. Two of the three entries are dropped, one for its missing id and the bare 3
    // because it is no object.
    const QCborMap json = json::parseWire(R"({"pageContent": [{"messageId": 7, "type": "meeting", "title": "A"},
                                                              {"title": "no id"}, 3],
                                              "pageId": "2", "pageSize": 0, "totalCount": "41"})")
                              ->toMap();
    const auto page = MessageCenterListPage::fromJson(json);
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].messageId, "7");
    EXPECT_EQ(page.pageId, 2);
    // A page size of 0 is replaced by the default of 20.
    EXPECT_EQ(page.pageSize, 20);
    // The total stays as the server sent it, although only one item was kept; it is not counted
    // again from the items.
    EXPECT_EQ(page.totalCount, 41);
    // What toJson writes must be readable by fromJson again with nothing lost, here the item and
    // the total.
    const auto back = MessageCenterListPage::fromJson(page.toJson());
    EXPECT_EQ(back.items[0].toJson(), page.items[0].toJson());
    EXPECT_EQ(back.totalCount, 41);
}

TEST(MessageCenterListPage, AnOkAnswerWithoutContentIsAnError)
{
    HttpResponse response;
    response.statusCode = 200;
    // The code says OK but there is no page to hand out. That must not pass for an empty inbox, so
    // it becomes an error with the code EMPTY.
    response.data = QJsonObject{{"resCode", "OK"}, {"resContent", QJsonValue::Null}};
    const auto result = MessageCenterService::readListAnswer(HttpResult::success(response));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->resCode, "EMPTY");
}

// Half of an emoji, as a server's truncation leaves it, goes over the wire as a lone surrogate escape;
// it costs that one character, never the page.
TEST_F(MessageCenterServiceTest, APageWithALoneSurrogateEscapeSurvives)
{
    QString cut = QStringLiteral("会议 ");
    // A high surrogate with no low half after it, so the string is not valid UTF-16.
    cut += QChar(0xD83D);
    setInbox(QJsonArray{QJsonObject{{"messageId", "m1"}, {"type", "meeting"}, {"title", cut}},
                        QJsonObject{{"messageId", "m2"}, {"type", "meeting"}, {"title", "B"}}});
    const auto page = run(service->list(userId, 1));
    ASSERT_TRUE(page.ok()) << page.error->describe().toStdString();
    ASSERT_EQ(page.page->items.size(), 2);
    // The lone half turns into U+FFFD, and the text before it and the second message stay whole.
    EXPECT_EQ(page.page->items[0].title, QStringLiteral("会议 \uFFFD"));
    EXPECT_EQ(page.page->items[1].title, QStringLiteral("B"));
    // The gateway really sends the escape, not a replaced character.
    const HttpResult raw = run(HttpJson::post(http(), MessageCenterService::kBasePath + "list",
                                              {.data = QJsonValue(QJsonObject{{"userId", userId}, {"pageId", 1}})}));
    ASSERT_TRUE(raw.response.has_value());
    // rawBody shows the bytes before any parsing. Without this check the test would also pass if
    // the gateway had already replaced the character, and the client's handling would go untested.
    EXPECT_TRUE(raw.response->rawBody.contains(R"(\ud83d)")) << raw.response->rawBody.toStdString();
}
