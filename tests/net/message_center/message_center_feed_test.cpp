#include "mock/manual_clock.h"
#include "services/message_center/message_center_feed.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_channel.h"
#include "tests/net/message_center/message_center_test_support.h"
#include "tools/gateway/push_state.h"

using namespace vexo;
using vexo::test::waitUntil;

namespace {

class MessageCenterFeedTest : public vexo::test::MessageCenterFixture
{
protected:
    MessageCenterFeed &feed()
    {
        // Made on first use, so after m_feed.reset() the next call builds a new feed. A reference
        // to the old feed or its state must not be used past that point.
        if (!m_feed)
            m_feed = std::make_unique<MessageCenterFeed>(providers);
        return *m_feed;
    }
    const MessageCenterFeedState &state() { return feed().state(); }

    static SilentPushEvent messagePush(const QString &id, const QString &type = QStringLiteral("meeting"))
    {
        SilentPushEvent event;
        // The event's id differs from the item's, "push-new-1" against "new-1", so a check on a
        // list row shows that it carries the item's own id.
        event.messageId = QStringLiteral("push-") + id;
        event.kind = QStringLiteral("message");
        event.item = MessageCenterItem::fromJson(
            {{"messageId", id}, {"type", type}, {"title", "pushed " + id}, {"createdAt", "2026-12-15 08:00:00"}});
        return event;
    }

    static QJsonObject item(const QString &id, const QString &type, bool read)
    {
        QJsonObject o{{"messageId", id}, {"type", type}, {"title", id}, {"createdAt", "2026-12-14 10:00:00"}};
        // An unread item has no readAt field at all.
        if (read)
            o.insert("readAt", "2026-12-14 11:00:00");
        return o;
    }

    std::unique_ptr<MessageCenterFeed> m_feed;
};

} // namespace

TEST_F(MessageCenterFeedTest, LoadsTheFirstPageThenMorePagesUntilTheEnd)
{
    fillInbox(45);
    run(feed().load());
    ASSERT_EQ(state().status, MessageCenterFeedState::Status::ready);
    EXPECT_EQ(state().items.size(), 20);
    EXPECT_TRUE(state().hasMore());

    run(feed().loadMore());
    EXPECT_EQ(state().items.size(), 40);
    run(feed().loadMore());
    EXPECT_EQ(state().items.size(), 45);
    EXPECT_FALSE(state().hasMore());
    run(feed().loadMore()); // nothing left: no call
    // The three requests brought 20, 20 and 5 items; the fourth call sent none because the end was
    // reached.
    EXPECT_EQ(gateway().requestsTo(MessageCenterService::kBasePath + "list").size(), 3);
    EXPECT_EQ(state().items.back().title, "Message 45");
}

TEST_F(MessageCenterFeedTest, AFailedPageIsMarkedAndTheNextTryFetchesIt)
{
    fillInbox(25);
    run(feed().load());
    failNext(QStringLiteral("list"), 500);
    run(feed().loadMore());
    EXPECT_TRUE(state().loadMoreFailed);
    // The failed call leaves the rows alone and sets only the mark. The next call fetches the same
    // page, and its 5 items complete the 25.
    EXPECT_EQ(state().items.size(), 20);
    run(feed().loadMore());
    EXPECT_FALSE(state().loadMoreFailed);
    EXPECT_EQ(state().items.size(), 25);
}

TEST_F(MessageCenterFeedTest, TheFirstPageComesFromTheCacheWhenTheServerFails)
{
    fillInbox(3);
    run(feed().load());
    ASSERT_EQ(state().items.size(), 3);

    // Both have to go: a first page still held by the provider could answer from memory, and the
    // cache would not be tested.
    m_feed.reset();
    providers.invalidate(messageCenterFirstPageProvider);
    failNext(QStringLiteral("list"), 500);
    run(feed().load());
    EXPECT_EQ(state().status, MessageCenterFeedState::Status::ready);
    EXPECT_EQ(state().items.size(), 3);

    // Without a cache, the failure is the state.
    m_feed.reset();
    providers.invalidate(messageCenterFirstPageProvider);
    // The cached page belongs to the user who loaded it, so another user finds none and the
    // server's failure shows.
    signIn(QStringLiteral("10002"));
    failNext(QStringLiteral("list"), 500);
    run(feed().load());
    EXPECT_EQ(state().status, MessageCenterFeedState::Status::error);
}

TEST_F(MessageCenterFeedTest, MarkReadChangesTheItemOnlyOnceTheServerConfirms)
{
    fillInbox(2);
    run(feed().load());
    // Copied out of the state, which changes while the calls below run.
    const QString id = state().items[0].messageId;
    failNext(QStringLiteral("read"), 500);
    EXPECT_FALSE(run(feed().markRead(id)));
    // The item is not marked ahead of the answer, so a failed call has nothing to undo.
    EXPECT_FALSE(state().items[0].isRead());

    EXPECT_TRUE(run(feed().markRead(id)));
    EXPECT_TRUE(state().items[0].isRead());
    EXPECT_FALSE(state().items[1].isRead());
    // Marking an item read keeps its other fields.
    EXPECT_EQ(state().items[0].title, "Message 1");
    // Reading it again asks nobody.
    const auto before = gateway().requestsTo(MessageCenterService::kBasePath + "read").size();
    EXPECT_TRUE(run(feed().markRead(id)));
    EXPECT_EQ(gateway().requestsTo(MessageCenterService::kBasePath + "read").size(), before);
}

TEST_F(MessageCenterFeedTest, ReadAllAndClearKeepTheListWhenTheServerRefuses)
{
    fillInbox(25);
    run(feed().load());
    run(feed().loadMore());
    // This refusal comes as a result code, the one for clear() below as an HTTP status. Both must
    // leave the list as it was.
    failNext(QStringLiteral("read-all"), 0, QStringLiteral("SERVER_BUSY"));
    EXPECT_FALSE(run(feed().markAllRead()));
    EXPECT_EQ(state().unreadCount(), 25);
    EXPECT_TRUE(run(feed().markAllRead()));
    // Two pages are loaded, so all 25 rows must change and not just the 20 of the first page.
    EXPECT_EQ(state().unreadCount(), 0);
    EXPECT_EQ(state().items.size(), 25);

    failNext(QStringLiteral("clear"), 500);
    EXPECT_FALSE(run(feed().clear()));
    EXPECT_EQ(state().items.size(), 25);
    EXPECT_TRUE(run(feed().clear()));
    EXPECT_TRUE(state().items.isEmpty());
    // The total is reset with the rows; if it stayed at 25, the empty list would still seem to
    // have more pages.
    EXPECT_EQ(state().totalCount, 0);
    EXPECT_FALSE(state().hasMore());
}

TEST_F(MessageCenterFeedTest, MeetingBadgeCountsUnreadMeetingItemsOfTheFirstPage)
{
    struct Case
    {
        const char *name;
        QJsonArray items;
        int expected;
    };
    // Twenty system items fill the first page, which puts the unread meeting item in place 21.
    QJsonArray beyondFirstPage;
    for (int i = 0; i < 20; ++i)
        beyondFirstPage.append(item(QStringLiteral("s%1").arg(i), "system", false));
    beyondFirstPage.append(item("late", "meeting", false)); // on page 2: not counted
    // The type is compared without regard to case or outer spaces, so " Meeting " counts. In that
    // case a and c are unread and b is read, which gives 2.
    const Case cases[] = {
        {"empty", {}, 0},
        {"read and unread",
         {item("a", "meeting", false), item("b", "meeting", true), item("c", " Meeting ", false)},
         2},
        {"other types", {item("a", "system", false), item("b", "translation", false), item("c", "", false)}, 0},
        {"only the first page", beyondFirstPage, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setInbox(c.items);
        // One feed serves all cases, so each load has to fetch the inbox just set and not keep the
        // page of the case before.
        run(feed().load());
        EXPECT_EQ(feed().meetingUnreadCount(), c.expected);
    }
}

TEST_F(MessageCenterFeedTest, APushPrependsItsItemAndKeepsWhatFallsOffThePage)
{
    // Exactly one full page, so the pushed item makes the list longer than a page.
    fillInbox(20);
    run(feed().load());
    // Starts at a value no count can have, so a signal that was not sent shows up in the check.
    int badge = -1;
    QObject::connect(&feed(), &MessageCenterFeed::meetingUnreadChanged, [&](int n) { badge = n; });
    const int meetingsBefore = feed().meetingUnreadCount();

    feed().applyPush(messagePush(QStringLiteral("new-1")));
    // The list grows to 21 rows and Message 20 stays last; trimming to the page size would lose it
    // from view.
    ASSERT_EQ(state().items.size(), 21);
    EXPECT_EQ(state().items[0].messageId, "new-1");
    EXPECT_EQ(state().items.back().title, "Message 20");
    EXPECT_EQ(state().totalCount, 21);
    EXPECT_EQ(badge, meetingsBefore + 1);

    // The same id again replaces, and other kinds do nothing.
    SilentPushEvent again = messagePush(QStringLiteral("new-1"), QStringLiteral("system"));
    feed().applyPush(again);
    SilentPushEvent meeting;
    meeting.kind = QStringLiteral("meeting");
    // The kind is "meeting" and not "message", so the event puts nothing in the list.
    feed().applyPush(meeting);
    EXPECT_EQ(state().items.size(), 21);
    EXPECT_EQ(state().items[0].type, "system");
    // Replacing an item must not count it twice: the total stays at 21 while the row takes the new
    // type.
    EXPECT_EQ(state().totalCount, 21);

    // The cached first page holds the pushed item for the next start.
    m_feed.reset();
    providers.invalidate(messageCenterFirstPageProvider);
    failNext(QStringLiteral("list"), 500);
    run(feed().load());
    EXPECT_EQ(state().items[0].messageId, "new-1");
}

TEST_F(MessageCenterFeedTest, AMessagePushedThroughTheGatewayArrivesOverTheEventStream)
{
    fillInbox(2);
    run(feed().load());
    ManualClock clock;
    // The dispatcher takes the bus, and the channel takes the dispatcher and the clock. Declared
    // in this order, the channel is destroyed first.
    SilentPushBus bus;
    SilentPushDispatcher dispatcher(bus);
    SilentPushChannel channel(http(), dispatcher, clock);
    // Connected before the channel starts, so no event can pass before the feed listens.
    feed().listenTo(bus);
    channel.start();
    // Waits for both ends, the stream open on the gateway and the channel connected, because a
    // message pushed earlier might find no listener.
    ASSERT_TRUE(waitUntil([&] { return gateway().areaState<gateway::PushState>().openCount() == 1 && channel.isConnected(); }));

    control(QStringLiteral("push"), {{"userId", userId},
                                     {"item", QJsonObject{{"type", "meeting"},
                                                          {"title", "纪要已生成"},
                                                          {"landingPage", "meeting:m-77"}}}});
    // The list is not loaded again, so the third item can only have come over the stream.
    ASSERT_TRUE(waitUntil([&] { return state().items.size() == 3; }, 1000));
    EXPECT_EQ(state().items[0].title, "纪要已生成");
    EXPECT_EQ(state().items[0].landingPage, "meeting:m-77");
    EXPECT_TRUE(isMeetingRelatedSilentPush(*bus.last()));
    channel.stop();
}

TEST_F(MessageCenterFeedTest, AnotherUserStartsOver)
{
    fillInbox(5);
    run(feed().load());
    ASSERT_EQ(state().items.size(), 5);
    signIn(QStringLiteral("10002"));
    // Fills the new user's inbox before the identity changes, since that change starts the reload.
    fillInbox(1);
    providers.setSessionIdentity(QStringLiteral("10002:"));
    // The test does not call load() after the change: the feed has to reload by itself. Waiting
    // for one item as well as ready rules out the five rows of the previous user.
    const bool reloaded = waitUntil([&] { return state().status == MessageCenterFeedState::Status::ready && state().items.size() == 1; });
    ASSERT_TRUE(reloaded) << int(state().status) << " " << state().items.size() << " " << state().error.toStdString();
}

TEST_F(MessageCenterFeedTest, AFirstPageHolderDroppedMidFetchIsLeftAlone)
{
    // Sign-out drops the holder while its first fetch is still out.
    fillInbox(2);
    gateway::GatewayFault slow;
    slow.path = MessageCenterService::kBasePath + "list";
    // Long enough for the holder to be gone before the answer arrives.
    slow.delayMs = 200;
    gateway().addFault(slow);
    auto holder = providers.read(messageCenterFirstPageProvider);
    // Starts the fetch without waiting for it. The two lines after it drop the provider's hold and
    // then the test's own.
    holder->build();
    providers.invalidate(messageCenterFirstPageProvider);
    holder.reset();
    // The condition is never true, so this just runs the event loop for 500 ms. That is longer
    // than the 200 ms delay, so the late answer arrives while the test is still running and must
    // find nothing to update.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(gateway().requestsTo(MessageCenterService::kBasePath + "list").size(), 1);
}
