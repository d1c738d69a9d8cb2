/*
 * Follows a silent push from raw text to its listeners and checks the helpers that interpret it.
 * The dispatcher turns a payload into an event, drops message ids it has seen recently and
 * publishes the rest to its bus. The bus numbers each event, remembers the last one and calls the
 * listeners registered at that moment. It does no filtering itself, so an event published directly
 * skips the repeat check. The other tests cover landing texts and the predicates for
 * meeting-related events and finished processing.
 */
#include "services/push/push_landing_target.h"
#include "services/push/silent_push_bus.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

SilentPushEvent event(const QString &id, const QString &kind = QStringLiteral("meeting"))
{
    SilentPushEvent e;
    e.messageId = id;
    e.kind = kind;
    return e;
}

} // namespace

TEST(SilentPushBus, NumbersEveryPublishAndNeverReplaysEarlierEvents)
{
    SilentPushBus bus;
    // Publishing counts even with nobody listening: these two already bring the sequence to 2.
    bus.publish(event(QStringLiteral("a")));
    bus.publish(event(QStringLiteral("b")));
    EXPECT_EQ(bus.sequence(), 2u);

    QObject owner;
    QStringList seen;
    bus.listen(&owner, [&](const SilentPushEvent &e) { seen << e.messageId; });
    // The bus still remembers "b" here, but registering a listener does not deliver it. A listener
    // that needs the current event has to ask last().
    EXPECT_TRUE(seen.isEmpty());
    bus.publish(event(QStringLiteral("c")));
    bus.publish(event(QStringLiteral("c"))); // the bus itself does not de-duplicate
    // Checked without pumping events, so listeners run inside publish itself.
    EXPECT_EQ(seen, (QStringList{"c", "c"}));
    EXPECT_EQ(bus.sequence(), 4u);
}

TEST(SilentPushBus, SignOutForgetsTheLastEventButKeepsCounting)
{
    SilentPushBus bus;
    bus.publish(event(QStringLiteral("a")));
    // Clearing forgets the event but not the number, so later events go on from 1 instead of
    // reusing it.
    bus.clear();
    EXPECT_FALSE(bus.last());
    EXPECT_EQ(bus.sequence(), 1u);
    QObject owner;
    int calls = 0;
    bus.listen(&owner, [&](const SilentPushEvent &) { ++calls; });
    bus.publish(event(QStringLiteral("b")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bus.last()->messageId, QStringLiteral("b"));
}

TEST(SilentPushDispatcher, DropsRepeatsWithinTheLast200Ids)
{
    SilentPushBus bus;
    SilentPushDispatcher dispatcher(bus);
    EXPECT_TRUE(dispatcher.dispatch(event(QStringLiteral("m0"))));
    EXPECT_FALSE(dispatcher.dispatch(event(QStringLiteral("m0"))));
    // Adds m1 to m199, which together with m0 fills the window of 200 ids exactly.
    for (int i = 1; i < 200; ++i)
        ASSERT_TRUE(dispatcher.dispatch(event(QStringLiteral("m%1").arg(i))));
    // A refused repeat does not renew the place of its id. If it did, m200 would push out m1
    // instead, and the m0 two lines below would be refused.
    EXPECT_FALSE(dispatcher.dispatch(event(QStringLiteral("m0")))); // still one of the last 200
    EXPECT_TRUE(dispatcher.dispatch(event(QStringLiteral("m200"))));
    // Coming back in costs the oldest id, now m1, its place. m200 is still remembered.
    EXPECT_TRUE(dispatcher.dispatch(event(QStringLiteral("m0")))); // pushed out by m200
    EXPECT_FALSE(dispatcher.dispatch(event(QStringLiteral("m200"))));
    // Without an id nothing can be compared: every such event goes through.
    EXPECT_TRUE(dispatcher.dispatch(event({})));
    EXPECT_TRUE(dispatcher.dispatch(event({})));
    // 200 for m0 to m199, then m200, the returning m0 and two events without an id make 204.
    // Refused repeats never reach the bus.
    EXPECT_EQ(bus.sequence(), 204u);
}

TEST(SilentPushDispatcher, ReadsPayloadsAndRejectsBrokenOnes)
{
    SilentPushBus bus;
    SilentPushDispatcher dispatcher(bus);
    // The two adjacent raw strings join into one JSON text.
    EXPECT_TRUE(dispatcher.dispatchPayload(QStringLiteral(
        R"({"messageId":"x","kind":"message","action":"new","params":{"a":1},"landingPage":"meeting:m1",)"
        R"("item":{"messageId":"x","type":"meeting","title":"T","createdAt":"2026-01-01T10:00:00"}})")));
    // Must hold before the checks below dereference it; the same goes for the item.
    ASSERT_TRUE(bus.last());
    EXPECT_EQ(bus.last()->kind, QStringLiteral("message"));
    EXPECT_EQ(bus.last()->params.value("a").toInt(), 1);
    ASSERT_TRUE(bus.last()->item);
    EXPECT_EQ(bus.last()->item->title, QStringLiteral("T"));
    // Text that is not JSON, JSON that is not an object, and an object with nothing but an id are
    // all refused. None of them is published, so the sequence stays at 1.
    EXPECT_FALSE(dispatcher.dispatchPayload(QStringLiteral("not json")));
    EXPECT_FALSE(dispatcher.dispatchPayload(QStringLiteral("[1]")));
    EXPECT_FALSE(dispatcher.dispatchPayload(QStringLiteral(R"({"messageId":"y"})")));
    EXPECT_EQ(bus.sequence(), 1u);
}

TEST(PushLandingTarget, AcceptsOnlyKnownShapes)
{
    struct Case
    {
        const char *text;
        bool accepted;
        const char *navId;
        // nullptr means that no meeting id is expected. In refused rows neither this nor navId is
        // read.
        const char *meetingId;
    };
    // Outer spaces are trimmed, but an inner space, a path or a URL in the meeting id refuses the
    // text. Prefixes and setting keys are case-sensitive: MEETING:m1 and settings:CLOUDSTORAGE
    // fail. Accepted settings and subscription targets open under home.
    const Case cases[] = {
        {"meeting:m-42", true, "meeting", "m-42"},
        {"  meeting:abc_1  ", true, "meeting", "abc_1"},
        {"settings:cloudStorage", true, "home", nullptr},
        {"subscription:upgrade", true, "home", nullptr},
        {"meeting:", false, nullptr, nullptr},
        {"meeting:../../etc", false, nullptr, nullptr},
        {"meeting:a b", false, nullptr, nullptr},
        {"meeting:https://evil.example/x", false, nullptr, nullptr},
        {"settings:unknownPanel", false, nullptr, nullptr},
        {"settings:accountSecurity", true, "home", nullptr},
        {"settings:subscriptionUsage", true, "home", nullptr},
        {"settings:subscription", false, nullptr, nullptr}, // not a menu key
        {"settings:CLOUDSTORAGE", false, nullptr, nullptr},
        {"subscription:other", false, nullptr, nullptr},
        {"https://evil.example/", false, nullptr, nullptr},
        {"javascript:alert(1)", false, nullptr, nullptr},
        {"MEETING:m1", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto target = PushLandingTarget::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(target.has_value(), c.accepted) << c.text;
        // Refused rows end here, as there is no target to dereference.
        if (!target)
            continue;
        EXPECT_EQ(target->navId, QString::fromUtf8(c.navId)) << c.text;
        // Turns nullptr into an empty optional. Converting it directly would give an optional
        // holding an empty string, which is not equal to no id.
        EXPECT_EQ(target->meetingId, c.meetingId ? std::optional(QString::fromUtf8(c.meetingId)) : std::nullopt)
            << c.text;
    }
}

TEST(SilentPushPredicates, MeetingRelatedAndPipelineCompleted)
{
    struct Case
    {
        const char *kind;
        const char *itemType; // nullptr: no item
        const char *landing;  // event's own landing text
        bool related;
    };
    // The kind decides first: a conversation event stays unrelated even when its item type and
    // landing text both say meeting. For a message, either the item type, trimmed and in any
    // letter case, or a landing text that begins with meeting: is enough. The same words later in
    // a URL do not count.
    const Case cases[] = {
        {"meeting", nullptr, nullptr, true},
        {"message", " Meeting ", nullptr, true},
        {"message", "system", "meeting:m1", true},
        {"message", "system", "settings:about", false},
        {"message", "system", "https://x/meeting:m1", false},
        {"message", nullptr, nullptr, false},
        {"conversation", "meeting", "meeting:m1", false},
    };
    for (const Case &c : cases) {
        SilentPushEvent e;
        e.kind = QString::fromUtf8(c.kind);
        if (c.itemType) {
            // The optional must hold an item before its type can be written through it.
            e.item = MessageCenterItem{};
            e.item->type = QString::fromUtf8(c.itemType);
        }
        if (c.landing)
            e.landingPage = QString::fromUtf8(c.landing);
        EXPECT_EQ(isMeetingRelatedSilentPush(e), c.related) << c.kind << " " << (c.landing ? c.landing : "");
    }
    // The item's landing text counts when the event has none.
    SilentPushEvent viaItem;
    // The item type is left unset, so its landing text alone can make this event meeting-related.
    viaItem.kind = QStringLiteral("message");
    viaItem.item = MessageCenterItem{};
    viaItem.item->landingPage = QStringLiteral("meeting:m9");
    EXPECT_TRUE(isMeetingRelatedSilentPush(viaItem));

    // Either sign is enough: the status word, trimmed and in any letter case, or the number 1
    // while the status still says running. Zero or no number leaves the decision to the status.
    EXPECT_TRUE(isMeetingSilentPipelineCompleted(QStringLiteral(" COMPLETED "), std::nullopt));
    EXPECT_TRUE(isMeetingSilentPipelineCompleted(QStringLiteral("running"), 1));
    EXPECT_FALSE(isMeetingSilentPipelineCompleted(QStringLiteral("running"), 0));
    EXPECT_FALSE(isMeetingSilentPipelineCompleted({}, std::nullopt));
}
