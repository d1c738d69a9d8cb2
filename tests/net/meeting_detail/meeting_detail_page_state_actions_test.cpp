#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/minutes/meeting_minutes_editable_document.h"
#include "tests/net/meeting_detail/meeting_detail_page_state_fixture.h"

#include <QJsonDocument>

namespace vexo {
namespace {

using test::kDetailPath;

const QString kSummaryEditPath = QStringLiteral("/quarnasst-meeting/v2/meeting/summary/edit");
const QString kTemplateTaskPath = QStringLiteral("/quarnasst-meeting/v2/meeting/template-note/tasks");
const QString kTemplateDeletePath = QStringLiteral("/quarnasst-meeting/v2/meeting/template-note/delete");

class MeetingDetailActionsTest : public test::MeetingDetailPageStateTest
{
protected:
    gateway::MeetingState::Meeting &finishedMeeting()
    {
        gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("m1"), 2);
        meeting.detailedSummary = QJsonObject { { "detailedSummary",
                                                  QJsonObject { { "summaryInfo", QJsonObject { { "content", "Overview" } } } } } };
        return meeting;
    }

    qsizetype detailLoads() { return gateway().requestsTo(kDetailPath).size(); }

    QJsonObject lastBody(const QString &path)
    {
        const auto sent = gateway().requestsTo(path);
        return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.constLast().body()).object();
    }
};

TEST_F(MeetingDetailActionsTest, SavingTheMinutesSendsOnlyChangesNamesTheUserAndReloads)
{
    finishedMeeting();
    auto state = shownPage();
    ASSERT_TRUE(state->canEditMinutes());
    const MeetingMinutesEditableDocument baseline
        = MeetingMinutesEditableDocument::fromMeetingMinutes(state->detail()->minutes, state->detail()->minutes.summaryTitle);

    // Unchanged: the editor may close and nothing is sent.
    EXPECT_TRUE(run(state->saveMinutes(baseline, baseline, QStringLiteral("会议概况"), QStringLiteral("主要议题"))));
    EXPECT_TRUE(gateway().requestsTo(kSummaryEditPath).isEmpty());

    const qsizetype loads = detailLoads();
    const MeetingMinutesEditableDocument edited = baseline.copyWith({ .overviewMarkdown = QStringLiteral("New overview") });
    EXPECT_TRUE(run(state->saveMinutes(edited, baseline, QStringLiteral("会议概况"), QStringLiteral("主要议题"))));
    const QJsonObject body = lastBody(kSummaryEditPath);
    EXPECT_EQ(body.value(QStringLiteral("userId")).toString(), userId);
    EXPECT_EQ(body.value(QStringLiteral("meetingId")).toString(), QStringLiteral("m1"));
    EXPECT_GT(detailLoads(), loads); // the shown minutes change through the reload only
    EXPECT_TRUE(state->detail()->minutes.summary.contains(QStringLiteral("New overview")));

    // A refusal keeps the editor open and says why.
    failNext(kSummaryEditPath, 500);
    const MeetingMinutesEditableDocument again = baseline.copyWith({ .overviewMarkdown = QStringLiteral("Third") });
    EXPECT_FALSE(run(state->saveMinutes(again, baseline, QStringLiteral("会议概况"), QStringLiteral("主要议题"))));
    ASSERT_EQ(toasts->size(), 1);
    EXPECT_FALSE(toastText(0).isEmpty());
}

TEST_F(MeetingDetailActionsTest, TheIdentityIsSentTrimmedAndWithoutASessionNothingIsSent)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    auto state = shownPage();
    EXPECT_TRUE(run(state->submitIdentity(QStringLiteral("  产品负责人\n关注交付  "))).isSuccess());
    EXPECT_EQ(meeting.identityDescription, QStringLiteral("产品负责人\n关注交付"));

    signedIn = false;
    const MeetingActionResult expired = run(state->submitIdentity(QStringLiteral("PM")));
    EXPECT_EQ(expired.resMessage, S::of(texts).meetingSessionExpired());
}

TEST_F(MeetingDetailActionsTest, OfflineShowsTheBannerOverTheMeetingAndComingBackReloadsOnlyAnEmptyPage)
{
    finishedMeeting();
    auto state = shownPage();
    EXPECT_FALSE(state->showsOfflineBanner());
    state->setOffline(true);
    EXPECT_TRUE(state->showsOfflineBanner());
    const qsizetype loads = detailLoads();
    state->setOffline(false);
    EXPECT_FALSE(state->showsOfflineBanner());
    QTest::qWait(50);
    EXPECT_EQ(detailLoads(), loads); // cached content stays, no reload

    // A page that could not load its meeting tries again once the network is back.
    failNext(kDetailPath, 503);
    auto failed = openPage();
    run(failed->loadDetail());
    ASSERT_FALSE(failed->detail().has_value());
    ASSERT_TRUE(failed->errorMessage().has_value());
    failed->setOffline(true);
    EXPECT_FALSE(failed->showsOfflineBanner()); // nothing shown to read offline
    failed->setOffline(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->detail().has_value(); }, 5000));
    EXPECT_FALSE(failed->errorMessage().has_value());
}

TEST_F(MeetingDetailActionsTest, AnAcceptedTemplateNoteIsShownAtOnceSelectedAndPolledUntilTheLimit)
{
    finishedMeeting();
    auto state = shownPage();
    const QString failure = S::of(texts).meetingTemplateSubmitFailed();
    EXPECT_FALSE(state->templateNoteLimitReached());

    const std::optional<QString> answer = run(state->submitTemplateNote(failure, QStringLiteral("t-sales"), QStringLiteral(" Sales ")));
    EXPECT_FALSE(answer.has_value());
    ASSERT_EQ(state->detail()->templateNotes.size(), 1);
    const MeetingTemplateNote note = state->detail()->templateNotes.first();
    EXPECT_GT(note.noteId, 0);
    EXPECT_EQ(note.templateName, QStringLiteral("Sales"));
    EXPECT_TRUE(isInFlight(note.status));
    EXPECT_EQ(state->pendingTemplateTab(), note.noteId);
    EXPECT_TRUE(state->polling()); // an in-flight note keeps the generating poll going

    // The server's own detail lists the note under the same id: it stays, once.
    run(state->loadDetail(true));
    ASSERT_EQ(state->detail()->templateNotes.size(), 1);
    EXPECT_EQ(state->detail()->templateNotes.first().noteId, note.noteId);

    EXPECT_FALSE(run(state->submitTemplateNote(failure, QStringLiteral("t-hr"), QStringLiteral("HR"))).has_value());
    EXPECT_TRUE(state->templateNoteLimitReached());

    // A note added after a delete gets an id of its own.
    ASSERT_FALSE(run(state->deleteTemplateNote(note.noteId)).has_value());
    run(state->templateNoteDeleted(note.noteId));
    EXPECT_FALSE(run(state->submitTemplateNote(failure, QStringLiteral("t-ops"), QStringLiteral("Ops"))).has_value());
    QSet<qint64> ids;
    for (const MeetingTemplateNote &n : state->detail()->templateNotes)
        ids.insert(n.noteId);
    EXPECT_EQ(ids.size(), 2);
}

// Ends every wait of the page's poll, one after the other, until it stops polling (at most
// `limit` waits); gives the number of waits ended.
int drivePollToItsEnd(MeetingDetailPageState &state, test::ManualDetailClock &clock, int limit)
{
    int waits = 0;
    while (state.polling() && waits < limit) {
        if (!QTest::qWaitFor([&] { return clock.pending() > 0 || !state.polling(); }, 2000))
            break;
        if (!state.polling())
            break;
        clock.fire();
        ++waits;
        QCoreApplication::processEvents();
    }
    return waits;
}

// A note the server never writes: the page waits its bound, then stops saying "generating" and
// offers to look again; looking again after the server wrote it shows the note.
TEST_F(MeetingDetailActionsTest, ANoteThatStaysPendingStopsTheWaitAfterItsBoundAndCanBeCheckedAgain)
{
    finishedMeeting();
    meetings().templateNoteMs = 0; // the server does not get to it
    auto state = shownPage();
    const QString failure = S::of(texts).meetingTemplateSubmitFailed();
    ASSERT_FALSE(run(state->submitTemplateNote(failure, QStringLiteral("tpl-sales"), QStringLiteral("Sales"))).has_value());
    ASSERT_TRUE(state->polling());
    EXPECT_FALSE(state->generatingStalled());
    const int waits = drivePollToItsEnd(*state, *clock, 3 * MeetingDetailPageState::kPollCycles);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->polling(); }, 5000));
    EXPECT_EQ(waits, MeetingDetailPageState::kPollCycles);
    EXPECT_TRUE(state->generatingStalled());
    EXPECT_EQ(clock->pending(), 0) << "nothing waits any more";
    ASSERT_EQ(state->detail()->templateNotes.size(), 1);
    EXPECT_TRUE(isInFlight(state->detail()->templateNotes.first().status));

    // The server writes it; looking again shows it and clears the stall.
    gateway::MeetingState::Meeting *meeting = meetings().find(userId, QStringLiteral("m1"));
    ASSERT_NE(meeting, nullptr);
    meeting->templateNoteDueMs.insert(state->detail()->templateNotes.first().noteId, 0);
    run(state->checkGeneratingAgain());
    EXPECT_FALSE(state->generatingStalled());
    // A reload that joined one already out is answered by the poll that starts again.
    for (int i = 0; i < 50 && isInFlight(state->detail()->templateNotes.first().status); ++i) {
        if (clock->pending() > 0)
            clock->fire();
        QTest::qWait(20);
    }
    ASSERT_EQ(state->detail()->templateNotes.size(), 1);
    EXPECT_EQ(state->detail()->templateNotes.first().status, MeetingTemplateNoteStatus::succeeded);
    EXPECT_FALSE(state->detail()->templateNotes.first().markdownContent.isEmpty());
    EXPECT_FALSE(state->generatingStalled());
}

// The stand-in writes a note it was asked for after a while, as the real service does.
TEST_F(MeetingDetailActionsTest, TheServerWritesARequestedNoteAfterAWhile)
{
    finishedMeeting();
    meetings().templateNoteMs = 1;
    auto state = shownPage();
    const QString failure = S::of(texts).meetingTemplateSubmitFailed();
    ASSERT_FALSE(run(state->submitTemplateNote(failure, QStringLiteral("tpl-sales"), QStringLiteral("Sales"))).has_value());
    // The page's next reload after the server's time finds the note written.
    for (int i = 0; i < 50 && isInFlight(state->detail()->templateNotes.first().status); ++i) {
        QTest::qWait(20);
        run(state->loadDetail(true));
    }
    ASSERT_EQ(state->detail()->templateNotes.size(), 1);
    EXPECT_EQ(state->detail()->templateNotes.first().status, MeetingTemplateNoteStatus::succeeded);
    EXPECT_FALSE(state->generatingStalled());
}

TEST_F(MeetingDetailActionsTest, ASubmitAnsweredWithoutANoteIdIsAFailureAndAddsNothing)
{
    finishedMeeting();
    auto state = shownPage();
    const QString failure = S::of(texts).meetingTemplateSubmitFailed();
    scriptAnswer(kTemplateTaskPath, R"({"resCode": "OK", "resMessage": "success", "resContent": {"noteId": 0}})");
    EXPECT_EQ(run(state->submitTemplateNote(failure, QStringLiteral("t-sales"), QStringLiteral("Sales"))), failure);
    EXPECT_TRUE(state->detail()->templateNotes.isEmpty());
    EXPECT_FALSE(state->pendingTemplateTab().has_value());

    failNext(kTemplateTaskPath, 500);
    EXPECT_TRUE(run(state->submitTemplateNote(failure, QStringLiteral("t-sales"), QStringLiteral("Sales"))).has_value());
    EXPECT_TRUE(state->detail()->templateNotes.isEmpty());
}

TEST_F(MeetingDetailActionsTest, DeletingANoteRemovesItAndAFailedDeleteKeepsIt)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.templateNotes.append(QJsonObject { { "noteId", 7 }, { "templateId", "t-a" }, { "templateName", "A" }, { "status", "SUCCEEDED" } });
    meeting.templateNotes.append(QJsonObject { { "noteId", 8 }, { "templateId", "t-b" }, { "templateName", "B" }, { "status", "FAILED" } });
    auto state = shownPage();
    ASSERT_EQ(state->detail()->templateNotes.size(), 2);

    failNext(kTemplateDeletePath, 500);
    EXPECT_TRUE(run(state->deleteTemplateNote(7)).has_value());
    EXPECT_EQ(meeting.templateNotes.size(), 2);

    EXPECT_FALSE(run(state->deleteTemplateNote(7)).has_value());
    EXPECT_EQ(lastBody(kTemplateDeletePath).value(QStringLiteral("noteId")).toInteger(), 7);
    run(state->templateNoteDeleted(7));
    ASSERT_EQ(state->detail()->templateNotes.size(), 1);
    EXPECT_EQ(state->detail()->templateNotes.first().noteId, 8);

    // Retrying the failed note submits its template again as a new note.
    const MeetingTemplateNote failed = state->detail()->templateNotes.first();
    run(state->retryTemplateNote(failed));
    EXPECT_FALSE(state->templateNoteRetrying(8));
    EXPECT_EQ(lastBody(kTemplateTaskPath).value(QStringLiteral("templateId")).toString(), QStringLiteral("t-b"));
    EXPECT_EQ(state->detail()->templateNotes.size(), 2);
    EXPECT_TRUE(toasts->isEmpty());
}

// A poll's reload is still waiting for the server when a note is deleted: the reload after the
// delete does not wait on it or take its answer, so the deleted note never shows again.
TEST_F(MeetingDetailActionsTest, AReloadAfterADeleteDoesNotTakeAFetchBegunBeforeIt)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.templateNotes.append(QJsonObject { { "noteId", 7 }, { "templateId", "t-a" }, { "templateName", "A" }, { "status", "SUCCEEDED" } });
    meeting.templateNotes.append(QJsonObject { { "noteId", 8 }, { "templateId", "t-b" }, { "templateName", "B" }, { "status", "SUCCEEDED" } });
    auto state = shownPage();
    ASSERT_EQ(state->detail()->templateNotes.size(), 2);
    const auto noteIds = [&state] {
        QList<qint64> ids;
        for (const MeetingTemplateNote &note : state->detail()->templateNotes)
            ids << note.noteId;
        return ids;
    };

    gateway::GatewayFault slow;
    slow.path = kDetailPath;
    slow.delayMs = 600;
    gateway().addFault(slow);
    const qsizetype loads = detailLoads();
    QCoro::Task<> polling = state->loadDetail(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detailLoads() > loads; }, 5000));

    ASSERT_FALSE(run(state->deleteTemplateNote(7)).has_value());
    QList<QList<qint64>> seen;
    QObject::connect(state.get(), &MeetingDetailPageState::changed, state.get(), [&] { seen << noteIds(); });
    run(state->templateNoteDeleted(7));
    EXPECT_EQ(noteIds(), QList<qint64> { 8 });
    EXPECT_EQ(detailLoads(), loads + 2) << "the reload asked the server again";
    run(std::move(polling));
    QTest::qWait(50);
    EXPECT_EQ(noteIds(), QList<qint64> { 8 });
    for (const QList<qint64> &ids : seen)
        EXPECT_FALSE(ids.contains(7));
    const std::optional<MeetingDetailSnapshot> cached = cachedDetail();
    ASSERT_TRUE(cached.has_value());
    ASSERT_TRUE(cached->toResult().detail.has_value());
    EXPECT_EQ(cached->toResult().detail->templateNotes.size(), 1);
}

TEST_F(MeetingDetailActionsTest, TheTranslationFollowsTheMeetingAndTheSelectedTab)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.translateLanguage = QStringLiteral("en-US");
    auto state = shownPage();
    MeetingDetailTranslationController *translation = state->translation();
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation->detectedTarget(), MeetingTranslationTarget::enUS);
    EXPECT_EQ(translation->sourceTarget(), MeetingTranslationTarget::zhCN);
    EXPECT_EQ(translation->items().size(), 2);
    // Not on the translation tab: only whether a translation is complete is asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway().requestsTo(MeetingTranslateHttpService::kStatusPath).isEmpty(); }, 5000));
    EXPECT_TRUE(gateway().requestsTo(MeetingTranslateHttpService::kStreamPath).isEmpty());

    // The same transcript again changes nothing; the tab being selected loads the translation.
    const qsizetype probes = gateway().requestsTo(MeetingTranslateHttpService::kStatusPath).size();
    run(state->loadDetail(true));
    QTest::qWait(20);
    EXPECT_EQ(gateway().requestsTo(MeetingTranslateHttpService::kStatusPath).size(), probes);
    state->tabChanged(MeetingDetailStandardTab{ MeetingDetailTab::translation });
    ASSERT_TRUE(QTest::qWaitFor([&] { return translation->isComplete(); }, 5000));
    EXPECT_EQ(translation->items().first().translatedText, QStringLiteral("[en-US] Sentence 1"));

    // The dialog never starts on the meeting's own language; a confirmed target is loaded.
    EXPECT_EQ(state->translationDialogInitialTarget(), MeetingTranslationTarget::enUS);
    run(state->confirmTranslationTarget(MeetingTranslationTarget::jaJP));
    ASSERT_TRUE(QTest::qWaitFor([&] { return translation->isComplete() && translation->currentTarget() == MeetingTranslationTarget::jaJP; }, 5000));
    EXPECT_EQ(state->translationDialogInitialTarget(), MeetingTranslationTarget::jaJP);
}

TEST_F(MeetingDetailActionsTest, WithoutATargetTheDialogOffersTheWindowLanguagesDefaultButNeverTheSource)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    // A window in English defaults to Chinese, which is what this meeting was held in.
    meeting.transcriptLanguage = QStringLiteral("zh-CN");
    auto state = shownPage();
    ASSERT_EQ(texts.currentLocaleName(), QStringLiteral("en_US"));
    ASSERT_FALSE(state->translation()->hasStarted());
    EXPECT_EQ(state->translationDialogInitialTarget(), MeetingTranslationTarget::enUS);
}

} // namespace
} // namespace vexo
