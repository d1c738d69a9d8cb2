/*
 * Drives the live translation and realtime interpretation controllers with no server behind them.
 * Each fixture binds lambdas where the socket would be, so a request ends up in a list, and the
 * tests play the server by passing acknowledgements and data straight to the handlers. Both
 * controllers get a preference store in a temporary directory, so a test starts with no stored
 * choice and can read back what was saved. The checks follow one round: a request goes out, an
 * answer, refusal or timeout settles the state, and later segments or packets fill the items or
 * blocks.
 */
#include "common/preference_store.h"
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "tests/support/gateway_fixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Target and message stay absent unless given, so a short call builds an answer that names no
// language and carries no reason.
BackMeetingTranslateAckData translateAck(const char *status, bool enabled, std::optional<QString> target = {},
                                         std::optional<QString> message = {})
{
    BackMeetingTranslateAckData ack;
    ack.status = QString::fromLatin1(status);
    ack.enabled = enabled;
    ack.targetLanguage = std::move(target);
    ack.message = std::move(message);
    return ack;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Text that does not
// parse is decoded as a default value, and a failed decode is reported with its JSON before an
// empty answer is returned, so the test goes on.
BackMeetingRealtimeInterpretAckData interpretAck(const char *json)
{
    const auto tree = json::WireTree::parse(json);
    const auto ack = BackMeetingRealtimeInterpretAckData::fromJson(tree ? tree->root() : json::WireValue());
    EXPECT_TRUE(ack.has_value()) << json;
    return ack.value_or(BackMeetingRealtimeInterpretAckData{});
}

// The member order matters: the store needs the directory's path, and the controller is built from
// the store and the texts, so each must be declared before what uses it.
class LiveTranslationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The readiness lambda reads the flag at each call, so a test can flip it halfway.
        // Requests are recorded as state and target joined by a colon, for example "on:en-US".
        controller.bindWs([this] { return ready; }, [this](bool enabled, const QString &target) {
            sent.append(QStringLiteral("%1:%2").arg(QLatin1String(enabled ? "on" : "off"), target));
        });
        QObject::connect(&controller, &MeetingLiveTranslationController::changed, [this] { ++notifications; });
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    MessageFacility texts;
    MeetingLiveTranslationController controller{std::make_shared<MeetingTranslationLanguagePrefs>(store), texts};
    bool ready = true;
    QStringList sent;
    int notifications = 0;
};

TEST_F(LiveTranslationTest, BeforeTheMeetingIdNothingIsSentAndTheColumnSaysUnavailable)
{
    ready = false;
    // With readiness false this call must do more than skip the request: it leaves translation off
    // and sets the error text that the next successful call has to clear.
    controller.enableOnTabEnter();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(controller.errorText(), S::of(texts).meetingTranslationUnavailable());
    ready = true;
    controller.enableOnTabEnter(); // the next meeting id while the tab is shown
    // No language was stored or chosen, so the target is en-US. The state is already on here
    // although no acknowledgement has come.
    EXPECT_EQ(sent, QStringList{QStringLiteral("on:en-US")});
    EXPECT_TRUE(controller.enabled());
    EXPECT_FALSE(controller.errorText().has_value());
}

TEST_F(LiveTranslationTest, AcknowledgementsSetStateAndFailuresKeepTheRequestForRetry)
{
    controller.loadDefaults(QStringLiteral("zh"));
    controller.enableOnTabEnter();
    // A message of blanks counts as no message, so the general failure text is expected instead of
    // an empty-looking error.
    controller.onTranslateAck(translateAck("failed", false, std::nullopt, QStringLiteral("   ")));
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(controller.errorText(), S::of(texts).meetingTranslationFailed());
    // Translation is off after the refusal, yet picking a language sends an "on" request: the wish
    // to translate outlives the failure.
    controller.changeTarget(MeetingTranslationTarget::jaJP);
    EXPECT_EQ(sent.last(), QStringLiteral("on:ja-JP"));
    // The server may answer with the short code "ja", which is read as jaJP. The unknown "xx-YY"
    // below leaves the target as it was, and the store holds the full form "ja-JP".
    controller.onTranslateAck(translateAck("success", true, QStringLiteral("ja")));
    EXPECT_EQ(controller.target(), MeetingTranslationTarget::jaJP);
    controller.onTranslateAck(translateAck("success", true, QStringLiteral("xx-YY")));
    EXPECT_EQ(controller.target(), MeetingTranslationTarget::jaJP);
    EXPECT_EQ(store->getString(MeetingTranslationLanguagePrefs::kKey), QStringLiteral("ja-JP"));

    const qsizetype before = sent.size();
    controller.changeTarget(MeetingTranslationTarget::jaJP); // the current one while on
    EXPECT_EQ(sent.size(), before);
}

TEST_F(LiveTranslationTest, AnUnansweredRequestTimesOutWithAnErrorOnlyWhenEnabling)
{
    // Must be set before the request whose timer it shortens. The wait limit of 2000 is far above
    // 30, so a slow machine does not fail the test.
    controller.setAckTimeoutMs(30);
    controller.enableOnTabEnter();
    ASSERT_TRUE(test::waitUntil([&] { return !controller.enabled(); }, 2000));
    EXPECT_EQ(controller.errorText(), S::of(texts).meetingTranslationTimeout());

    // An answer that comes after the timeout still counts and turns translation on again, which
    // gives the disabling half its starting state.
    controller.onTranslateAck(translateAck("success", true));
    controller.disableOnTabLeave();
    EXPECT_TRUE(controller.enabled()); // stays until the answer
    // Leaving the tab gets no answer here, so the timeout itself switches the state off. Nothing
    // the user asked for has failed, hence no error text.
    ASSERT_TRUE(test::waitUntil([&] { return !controller.enabled(); }, 2000));
    EXPECT_FALSE(controller.errorText().has_value());
}

TEST_F(LiveTranslationTest, SegmentTranslationsKeepTheirFirstPlace)
{
    const auto segment = [](const char *id, const char *text, bool error = false) {
        BackMeetingSegmentTranslateData d;
        d.segmentId = QString::fromLatin1(id);
        d.translatedText = QString::fromLatin1(text);
        if (error)
            d.errorCode = QStringLiteral("E");
        return d;
    };
    // The source text is built from the id, so the check for "source s2" also shows that the
    // lookup was asked with the right segment.
    const auto lookup = [](const QString &id) -> std::optional<MeetingLiveSegmentSource> {
        return MeetingLiveSegmentSource{QStringLiteral("source ") + id, QStringLiteral("Ann")};
    };
    controller.onSegmentTranslate(segment("s1", "dropped"), lookup); // translation is off
    EXPECT_TRUE(controller.items().isEmpty());

    controller.enableOnTabEnter();
    // The padded id is stored as "s1". Otherwise the later error for "s1" would add a third item
    // instead of replacing this one.
    controller.onSegmentTranslate(segment(" s1 ", "one"), lookup);
    controller.onSegmentTranslate(segment("s2", "two"), lookup);
    // Blank text without an error code adds nothing, while the next call, with empty text and a
    // code, is kept as an error. That leaves two items, with s1 still first although it was
    // updated last.
    controller.onSegmentTranslate(segment("s3", "  "), lookup);
    controller.onSegmentTranslate(segment("s1", "", true), lookup);
    const QList<MeetingTranslationTurnItem> items = controller.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).segmentId, QStringLiteral("s1"));
    EXPECT_TRUE(items.at(0).isError);
    EXPECT_TRUE(items.at(0).translatedText.isEmpty());
    EXPECT_EQ(items.at(1).translatedText, QStringLiteral("two"));
    EXPECT_EQ(items.at(1).sourceText, QStringLiteral("source s2"));
    EXPECT_EQ(items.at(1).targetLanguage, QStringLiteral("en-US"));
    EXPECT_TRUE(controller.hasTranslationFor(QStringLiteral(" s1")));
    controller.removeItemForSegment(QStringLiteral("s1"));
    EXPECT_FALSE(controller.hasTranslationFor(QStringLiteral("s1")));
}

// The record page's column follows the changes alone: the first look takes everything, then each
// look names the segments whose translation came, changed or went, and only once.
TEST_F(LiveTranslationTest, ChangesNameEachSegmentWhoseTranslationMovedOnce)
{
    const auto translated = [](const char *id, const char *text) {
        BackMeetingSegmentTranslateData d;
        d.segmentId = QString::fromLatin1(id);
        d.translatedText = QString::fromLatin1(text);
        return d;
    };
    // Taking the changes also clears them, so the second call finds nothing even though the first
    // reported everything.
    EXPECT_TRUE(controller.takeItemChanges().all);
    EXPECT_TRUE(controller.takeItemChanges().isEmpty());
    controller.enableOnTabEnter();
    // The empty lookup gives no source for the segment, and the translation is kept all the same.
    controller.onSegmentTranslate(translated("s1", "one"), {});
    controller.onSegmentTranslate(translated("s2", "two"), {});
    controller.onSegmentTranslate(translated("s1", "uno"), {});
    controller.onSegmentTranslate(translated("s3", "   "), {}); // nothing to keep
    MeetingTranslationItemChanges changes = controller.takeItemChanges();
    EXPECT_FALSE(changes.all);
    // Three stored translations give two names, because s1 came twice before the look. The blank
    // s3 is not named, since it changed no item.
    EXPECT_EQ(changes.segmentIds, (QSet<QString>{QStringLiteral("s1"), QStringLiteral("s2")}));
    ASSERT_NE(controller.itemFor(QStringLiteral("s1")), nullptr);
    EXPECT_EQ(controller.itemFor(QStringLiteral("s1"))->translatedText, QStringLiteral("uno"));
    EXPECT_EQ(controller.itemFor(QStringLiteral("s3")), nullptr);
    EXPECT_TRUE(controller.takeItemChanges().isEmpty());

    controller.removeItemForSegment(QStringLiteral(" s2 "));
    // Removing an id that has no item must not count as a change, or the column would be told to
    // update a segment it never showed.
    controller.removeItemForSegment(QStringLiteral("never"));
    changes = controller.takeItemChanges();
    EXPECT_EQ(changes.segmentIds, QSet<QString>{QStringLiteral("s2")});
    EXPECT_EQ(controller.itemFor(QStringLiteral("s2")), nullptr);
}

class InterpretTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The four callbacks are, in order, readiness, a refused acknowledgement, an accepted
        // packet and the outgoing request. Readiness is constant here, so what holds a request
        // back is the controller's own state.
        controller.bindWs([] { return true; }, [this](const BackMeetingRealtimeInterpretAckData &) { ++ackErrors; },
                          [this] { ++packets; }, [this](bool enabled) { sent.append(enabled); });
        QObject::connect(&controller, &RealtimeInterpretController::changed, [this] { ++notifications; });
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    RealtimeInterpretController controller{store};
    QList<bool> sent;
    int ackErrors = 0;
    int packets = 0;
    int notifications = 0;
};

TEST_F(InterpretTest, NothingIsSentBeforeTheStoredChoiceIsRead)
{
    // Syncing before init must send nothing, because the default "on" could contradict a stored
    // "off" that has not been read yet.
    controller.syncToServer();
    EXPECT_TRUE(sent.isEmpty());
    controller.init();
    EXPECT_EQ(sent, QList<bool>{true}); // no stored choice: on
}

TEST_F(InterpretTest, OnlyASuccessfulAcknowledgementNamingTheStateBecomesTheStoredChoice)
{
    controller.init();
    // A refusal (spent quota) turns it off now but is not the user's choice for later recordings.
    controller.onAck(interpretAck(R"({"enabled":false,"status":"failed","code":"INTERPRETATIONS_TIMES_FINISH"})"));
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(ackErrors, 1);
    EXPECT_FALSE(store->contains(RealtimeInterpretController::kUserSetKey));

    // A success that names no state says nothing about it.
    controller.onAck(interpretAck(R"({"status":"success"})"));
    EXPECT_FALSE(store->contains(RealtimeInterpretController::kUserSetKey));

    controller.onAck(interpretAck(R"({"enabled":false,"status":"success"})"));
    // Two keys are written: one says that a choice exists, the other holds it. Without the first,
    // a stored "off" could not be told from no choice, which means on.
    EXPECT_EQ(store->getBool(RealtimeInterpretController::kUserSetKey), true);
    EXPECT_EQ(store->getBool(RealtimeInterpretController::kUserEnabledKey), false);

    // A second controller on the same store plays a later recording and starts from what the first
    // one saved.
    RealtimeInterpretController next(store);
    next.bindWs([] { return true; }, {}, {}, [](bool) {});
    next.init();
    EXPECT_FALSE(next.enabled());
}

TEST_F(InterpretTest, AcknowledgementWithoutStateKeepsTheStoredChoiceAndTheShownState)
{
    store->setBool(RealtimeInterpretController::kUserSetKey, true);
    store->setBool(RealtimeInterpretController::kUserEnabledKey, true);
    controller.init();
    // If the missing field were read as false, this answer would switch the state off and
    // overwrite the stored "on".
    controller.onAck(interpretAck(R"({"status":"success"})"));
    EXPECT_TRUE(controller.enabled());
    EXPECT_EQ(store->getBool(RealtimeInterpretController::kUserEnabledKey), true);
}

TEST_F(InterpretTest, APacketBurstGivesOneNotificationAndBlocksKeepTheirPlaceAndLabel)
{
    controller.init();
    // Counted after init, so any notification from starting up stays out of the comparison.
    const int before = notifications;
    const auto packet = [](const char *json) {
        const auto tree = json::WireTree::parse(json);
        // The result is dereferenced without a check, so each literal passed in must decode to a
        // packet.
        return *BackMeetingRealtimeInterpretData::fromJson(tree ? tree->root() : json::WireValue());
    };
    controller.onPacket(packet(R"({"blockId":"b1","segmentStartTime":"00:05","content":"a"})"));
    controller.onPacket(packet(R"({"blockId":"b2","content":"x"})"));
    // Content replaces what the block had: "a" then "ab" gives "ab", not "aab". The packet carries
    // no start time, so the block keeps 00:05 from its first one.
    controller.onPacket(packet(R"({"blockId":"b1","content":"ab"})"));
    controller.onPacket(packet(R"({"content":"no id"})"));
    // The signal waits for the event loop. Four calls have run and none has notified;
    // processEvents then delivers a single change for the whole burst.
    EXPECT_EQ(notifications, before);
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, before + 1);
    // Three of the four packets count, as the one without a block id is dropped before the packet
    // callback.
    EXPECT_EQ(packets, 3);
    EXPECT_EQ(controller.blockOrder(), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    EXPECT_EQ(controller.block(QStringLiteral("b1"))->content, QStringLiteral("ab"));
    EXPECT_EQ(controller.block(QStringLiteral("b1"))->segmentStartTime, QStringLiteral("00:05"));
    EXPECT_EQ(controller.block(QStringLiteral("b2"))->segmentStartTime, QStringLiteral("00:00"));
}

} // namespace
} // namespace vexo
