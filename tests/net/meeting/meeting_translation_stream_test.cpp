/*
 * Runs the meeting-detail translation controller and its HTTP service against a test gateway, and
 * checks the rows, flags, error texts and requests that result. A test usually adds a meeting and
 * feeds its fetched segments to the controller, plants a fault for the next translation stream,
 * then runs confirmTarget, retry or a tab change to its end. Translations can reach the rows from
 * two places, the status request and the event stream, and the gateway's request log shows which
 * one was used. That log and the planted faults are shared state, so the log has to be cleared
 * just before the step whose requests are counted.
 */
#include "generated/l10n.h"
#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/meeting/meeting_translate_http_service.h"
#include "tests/net/meeting/meeting_net_support.h"

namespace vexo {
namespace {

using T = MeetingTranslationTarget;

class MeetingTranslationStreamTest : public test::MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before http(), sessionUser() and texts are used to build the
        // service.
        MeetingServiceFixture::SetUp();
        translate = std::make_shared<MeetingTranslateHttpService>(http(), sessionUser(), texts);
        controller = std::make_unique<MeetingDetailTranslationController>(translate);
        // The connection belongs to this one controller object; a controller that a test puts in
        // its place is not counted in notifications.
        QObject::connect(controller.get(), &MeetingDetailTranslationController::changed, [this] { ++notifications; });
    }

    // Goes through the real detail fetch, so the controller gets segments as the service parses
    // them. The transcript language is fixed at zh-CN; translateLanguage is the language the
    // meeting is already recorded as translated into, or nullopt for none. A failed ASSERT leaves
    // this helper only, not the calling test.
    void hydrate(const QString &id, int sentences, std::optional<QString> translateLanguage = std::nullopt)
    {
        addMeeting(id, sentences);
        const MeetingDetailResult detail = run(service->fetchMeetingDetail(id));
        ASSERT_TRUE(detail.detail.has_value());
        controller->hydrateFromDetail(id, detail.detail->segments, QStringLiteral("zh-CN"), translateLanguage);
    }

    // Replaces the whole planted fault on each call, so keys left out go back to their defaults
    // instead of keeping earlier values.
    void streamFault(QJsonObject fault)
    {
        gateway::MeetingState::StreamFault f;
        f.refuseStatus = fault.value("refuseStatus").toInt();
        // Falls back to -1 rather than 0, because 0 is itself a usable number of frames to end
        // after.
        f.endAfterFrames = fault.value("endAfterFrames").toInt(-1);
        f.errorFrame = fault.value("errorFrame").toBool();
        f.errorMessage = fault.value("errorMessage").toString();
        meetings().translateFault = f;
    }

    // Gives one entry per row in row order, with an empty string for a row that has no translation
    // yet, so comparing the list also checks the number of rows.
    [[nodiscard]] QStringList translations() const
    {
        QStringList texts;
        for (const MeetingTranslationTurnItem &item : controller->items())
            texts.append(item.translatedText);
        return texts;
    }

    std::shared_ptr<MeetingTranslateHttpService> translate;
    std::unique_ptr<MeetingDetailTranslationController> controller;
    int notifications = 0;
};

TEST_F(MeetingTranslationStreamTest, ATargetIsTranslatedOverTheStreamThenReadFromTheStatus)
{
    hydrate(QStringLiteral("m1"), 3);
    run(controller->confirmTarget(T::enUS));
    EXPECT_TRUE(controller->isComplete());
    EXPECT_FALSE(controller->hasError());
    EXPECT_EQ(translations(), (QStringList{"[en-US] Sentence 1", "[en-US] Sentence 2", "[en-US] Sentence 3"}));
    const QByteArray streamed = sentBody(MeetingTranslateHttpService::kStreamPath);
    EXPECT_EQ(QJsonDocument::fromJson(streamed).object().value("targetLanguage").toString(), QStringLiteral("en-US"));
    EXPECT_EQ(QString::fromUtf8(gateway().requestsTo(MeetingTranslateHttpService::kStreamPath).first().value("accept")),
              QStringLiteral("text/event-stream"));

    // The server now holds it: a second controller fills every row from the status alone.
    gateway().clearRequestLog();
    MeetingDetailTranslationController again(translate);
    // The recorded language is spelled en_us here, and the controller must still match it to the
    // en-US target.
    again.hydrateFromDetail(QStringLiteral("m1"), run(service->fetchMeetingDetail(QStringLiteral("m1"))).detail->segments,
                            QStringLiteral("zh-CN"), QStringLiteral("en_us"));
    run(again.onTabSelected());
    EXPECT_TRUE(again.isComplete());
    EXPECT_EQ(again.items().at(2).translatedText, QStringLiteral("[en-US] Sentence 3"));
    EXPECT_TRUE(gateway().requestsTo(MeetingTranslateHttpService::kStreamPath).isEmpty());
}

// A stream cut off before its end event is not a finished translation: the rows it brought stay,
// but the tab is not complete and offers retry.
TEST_F(MeetingTranslationStreamTest, AStreamThatEndsWithoutItsEndEventIsUnfinished)
{
    hydrate(QStringLiteral("m1"), 4);
    // Two of the four sentences arrive, then the stream closes, which leaves rows 3 and 4 empty.
    streamFault({{"endAfterFrames", 2}});
    run(controller->confirmTarget(T::jaJP));
    EXPECT_FALSE(controller->isComplete());
    EXPECT_TRUE(controller->isUnfinished());
    EXPECT_TRUE(controller->hasError());
    EXPECT_EQ(controller->errorMessage(), S::of(texts).meetingTranslationUnfinished());
    EXPECT_EQ(translations(), (QStringList{"[ja-JP] Sentence 1", "[ja-JP] Sentence 2", "", ""}));
    EXPECT_FALSE(controller->isStreaming());

    // The fault planted above does not strike again, so the retry can run to the end and fill the
    // missing rows.
    run(controller->retry());
    EXPECT_TRUE(controller->isComplete());
    EXPECT_FALSE(controller->isUnfinished());
    EXPECT_FALSE(controller->hasError());
    EXPECT_EQ(translations().last(), QStringLiteral("[ja-JP] Sentence 4"));
}

TEST_F(MeetingTranslationStreamTest, FailuresShowTheirTextAndKeepTheRowsReceived)
{
    hydrate(QStringLiteral("m1"), 3);
    // A message sent by the server is shown word for word, and the row received before it stays.
    streamFault({{"endAfterFrames", 1}, {"errorFrame", true}, {"errorMessage", "quota used up"}});
    run(controller->confirmTarget(T::koKR));
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("quota used up"));
    EXPECT_FALSE(controller->isComplete());
    EXPECT_EQ(translations().first(), QStringLiteral("[ko-KR] Sentence 1"));

    // A message of blanks alone counts as no message, so the general failure text takes its place.
    streamFault({{"errorFrame", true}, {"errorMessage", "   "}});
    run(controller->retry());
    EXPECT_EQ(controller->errorMessage(), S::of(texts).meetingTranslationFailed());

    // Here the stream request is refused outright with an HTTP status, and the user sees the same
    // general text.
    streamFault({{"refuseStatus", 503}});
    run(controller->retry());
    EXPECT_EQ(controller->errorMessage(), S::of(texts).meetingTranslationFailed());

    // This fault sits on the status path instead of the stream path. The retry meets it because it
    // asks for the status as well, and the text differs from that of a stream failure.
    gateway::GatewayFault fault;
    fault.path = MeetingTranslateHttpService::kStatusPath;
    fault.status = 503;
    gateway().addFault(fault);
    run(controller->retry());
    EXPECT_EQ(controller->errorMessage(), S::of(texts).meetingDetailServiceError());
}

TEST_F(MeetingTranslationStreamTest, NothingIsLoadedBeforeADetailOrForTheTranscriptsOwnLanguage)
{
    // Without a hydrated detail there is no meeting to translate, so the controller must report
    // that before sending a request.
    run(controller->confirmTarget(T::enUS));
    EXPECT_EQ(controller->errorMessage(), S::of(texts).meetingTranslationUnavailable());
    EXPECT_TRUE(gateway().requestLog().isEmpty());

    // A fresh controller keeps the error of the first case out of the second.
    controller = std::make_unique<MeetingDetailTranslationController>(translate);
    hydrate(QStringLiteral("m1"), 2, QStringLiteral("zh-CN")); // "translated" into its own language
    EXPECT_FALSE(controller->detectedTarget().has_value());
    EXPECT_FALSE(controller->hasStarted());
    // Hydrating fetched the detail, so the log must be emptied before checking that confirmTarget
    // sends nothing.
    gateway().clearRequestLog();
    run(controller->confirmTarget(T::zhCN));
    EXPECT_TRUE(gateway().requestLog().isEmpty());
    EXPECT_FALSE(controller->selectedTarget().has_value());
}

TEST_F(MeetingTranslationStreamTest, WaitingTextAndDashes)
{
    hydrate(QStringLiteral("m1"), 3);
    streamFault({{"endAfterFrames", 1}});
    run(controller->confirmTarget(T::enUS));
    const S s = S::of(texts);
    // With three rows the valid indexes are 0 to 2, so -1 and 3 lie just outside on either side
    // and give a dash instead of reading past the list. Row 1 exists but has no text, and since
    // the stream has ended it shows a dash too.
    EXPECT_EQ(controller->translationDisplayText(-1, s), QStringLiteral("\u2014"));
    EXPECT_EQ(controller->translationDisplayText(3, s), QStringLiteral("\u2014"));
    EXPECT_EQ(controller->translationDisplayText(0, s), QStringLiteral("[en-US] Sentence 1"));
    EXPECT_EQ(controller->translationDisplayText(1, s), QStringLiteral("\u2014")); // not streaming now
}

TEST_F(MeetingTranslationStreamTest, OnlyTheLatestOfTwoQuickTargetChangesLands)
{
    hydrate(QStringLiteral("m1"), 2);
    // A QCoro task starts running as soon as it is called, so the first change is already under
    // way when the second begins. Awaiting the first one last gives it the chance to write its
    // stale rows, which it must not do.
    QCoro::Task<void> first = controller->confirmTarget(T::thTH);
    QCoro::Task<void> second = controller->confirmTarget(T::viVN);
    run(std::move(second));
    run(std::move(first));
    EXPECT_EQ(controller->selectedTarget(), T::viVN);
    EXPECT_EQ(translations(), (QStringList{"[vi-VN] Sentence 1", "[vi-VN] Sentence 2"}));
    // Checks the language of each row as well, since text and language could otherwise come from
    // different requests.
    for (const MeetingTranslationTurnItem &item : controller->items())
        EXPECT_EQ(item.targetLanguage, QStringLiteral("vi-VN"));
}

TEST_F(MeetingTranslationStreamTest, LeavingTheTabKeepsTheRowsAndReturningLoadsSilently)
{
    hydrate(QStringLiteral("m1"), 3);
    streamFault({{"endAfterFrames", 2}});
    run(controller->confirmTarget(T::esMX));
    controller->onTabLeft();
    EXPECT_EQ(translations().first(), QStringLiteral("[es-MX] Sentence 1"));
    // From here the log holds just what returning to the tab sends, which must include exactly one
    // status request.
    gateway().clearRequestLog();
    run(controller->onTabSelected());
    EXPECT_EQ(gateway().requestsTo(MeetingTranslateHttpService::kStatusPath).size(), 1);
    EXPECT_TRUE(controller->isComplete());
    EXPECT_EQ(translations().last(), QStringLiteral("[es-MX] Sentence 3"));
}

} // namespace
} // namespace vexo
