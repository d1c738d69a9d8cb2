#include "tests/net/meeting_detail/meeting_detail_page_state_fixture.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;

using test::kDetailPath;
using test::MeetingDetailPageStateTest;

TEST_F(MeetingDetailPageStateTest, ABlockingLoadShowsTheMeetingAndAFinishedMeetingIsNotPolled)
{
    addMeeting(QStringLiteral("m1"), 3);
    auto state = openPage();
    // The load is not waited for here, so loading() can be checked while the request is still out.
    state->start();
    EXPECT_TRUE(state->loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->loading(); }, 5000));
    ASSERT_TRUE(state->detail().has_value());
    EXPECT_EQ(state->detail()->segments.size(), 3);
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_FALSE(state->polling());
    // With no wait pending on the clock, no reload is scheduled either; the flag above alone would
    // not show that.
    EXPECT_EQ(clock->pending(), 0);
}

TEST_F(MeetingDetailPageStateTest, AMeetingThatIsGoneShowsTheUnavailableView)
{
    auto state = shownPage(); // no such meeting on the server
    EXPECT_FALSE(state->loading());
    EXPECT_FALSE(state->detail().has_value());
    // Either view is accepted here; EachFailureToLoadIsToldApart pins which failure leads to
    // which.
    EXPECT_TRUE(state->unavailable() || state->errorMessage().has_value());
}

// A meeting deleted elsewhere while its detail is shown or kept (a notice still points at it):
// opened again, the page shows the unavailable view instead of the old content beside an error,
// and the disk no longer holds the content for the next start; a poll's answer does the same.
TEST_F(MeetingDetailPageStateTest, AMeetingDeletedOnTheServerTakesItsShownAndKeptDetailAway)
{
    // Both passes use the same id, user and cache directory. The second therefore starts with the
    // missing mark the first one left on disk, and its cache check after opening also shows that a
    // good load replaces that mark.
    for (const bool polled : {false, true}) {
        SCOPED_TRACE(polled ? "a poll's answer" : "opened again");
        // Status 0 together with processMeeting() gives a meeting the page polls. Status 1 gives a
        // finished one, which has to be loaded again by hand to learn of the deletion.
        addMeeting(QStringLiteral("m1"), 3, polled ? 0 : 1);
        if (polled)
            processMeeting();
        auto state = shownPage();
        ASSERT_TRUE(state->detail().has_value());
        ASSERT_TRUE(cachedDetail().has_value() && cachedDetail()->rawDetail.has_value());
        ASSERT_TRUE(meetings().remove(userId, QStringLiteral("m1")));
        if (polled) {
            ASSERT_TRUE(state->polling());
            cycle(*state);
        } else {
            run(state->loadDetail());
        }
        EXPECT_FALSE(state->detail().has_value());
        EXPECT_TRUE(state->unavailable());
        EXPECT_EQ(state->failure(), MeetingDetailFailure::notFound);
        EXPECT_FALSE(state->inlineError().has_value());
        EXPECT_FALSE(state->errorMessage().has_value());
        // The cache entry itself stays: it is rewritten without the raw detail and with isMissing
        // set.
        ASSERT_TRUE(cachedDetail().has_value());
        EXPECT_FALSE(cachedDetail()->rawDetail.has_value());
        EXPECT_TRUE(cachedDetail()->isMissing);
    }
}

// Each reason a meeting cannot be shown has its own state and text: a missing meeting is not a
// network failure, nor is a signed-out user or a failing server.
TEST_F(MeetingDetailPageStateTest, EachFailureToLoadIsToldApart)
{
    const S s = S::of(texts);
    // The message also decides the expected view: with none, unavailable() must be true and
    // errorMessage() empty, and with one it is the other way round. An OK answer whose content is
    // empty counts as notFound, just like a meeting the server does not have, while 500 and 503
    // share one failure and one text.
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        MeetingDetailFailure failure;
        std::optional<QString> message; // none: the unavailable view, which has its own texts
    } cases[] = {
        {"the server has no such meeting", [] {}, MeetingDetailFailure::notFound, std::nullopt},
        {"the server refuses it",
         [&] { scriptAnswer(kDetailPath, R"({"resCode":"MEETING_NOT_FOUND","resMessage":"会议不存在"})"); },
         MeetingDetailFailure::refused, QStringLiteral("会议不存在")},
        {"an answer without the meeting",
         [&] { scriptAnswer(kDetailPath, R"({"resCode":"OK","resMessage":"","resContent":{}})"); },
         MeetingDetailFailure::notFound, std::nullopt},
        {"no network", [&] { failNext(kDetailPath, 0, true); }, MeetingDetailFailure::offline, s.meetingDetailNetworkError()},
        {"signed out", [&] { signedIn = false; }, MeetingDetailFailure::signedOut, s.meetingSessionExpired()},
        {"the server fails", [&] { failNext(kDetailPath, 500); }, MeetingDetailFailure::serverFailure, s.meetingDetailServiceError()},
        {"the server is unavailable", [&] { failNext(kDetailPath, 503); }, MeetingDetailFailure::serverFailure,
         s.meetingDetailServiceError()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The signed-out case clears this flag, and without the reset the server failures after it
        // would be reported as signed out.
        signedIn = true;
        c.arrange();
        auto state = shownPage(); // m1 is not on the server
        EXPECT_FALSE(state->loading());
        EXPECT_FALSE(state->detail().has_value());
        EXPECT_EQ(state->failure(), c.failure);
        EXPECT_EQ(state->unavailable(), !c.message.has_value());
        EXPECT_EQ(state->errorMessage(), c.message);
        // A specific reason must not fall back to the general load failure text.
        if (c.message) {
            EXPECT_NE(*state->errorMessage(), s.meetingDetailLoadFailed());
        }
        // A fault that is still set would otherwise reach the next case's load.
        gateway().clearFaults();
    }
}

TEST_F(MeetingDetailPageStateTest, AProcessingMeetingIsPolledEveryEightSecondsUntilItIsDone)
{
    addMeeting(QStringLiteral("m1"), 2, 0);
    processMeeting();
    auto state = shownPage();
    // No stage has been jumped yet, so the page sees the first one: the status is Uploading and
    // even the transcript is still processing.
    ASSERT_TRUE(state->detail().has_value());
    EXPECT_EQ(state->detail()->status, QStringLiteral("Uploading"));
    EXPECT_TRUE(state->polling());
    EXPECT_EQ(state->artifactState(MeetingDetailTab::transcript), MeetingArtifactState::processing);

    jump(2); // transcribed, the generated tabs still working
    // The jump changes only the gateway; the page learns of it from the reload inside this cycle.
    cycle(*state);
    EXPECT_EQ(state->detail()->segments.size(), 2);
    EXPECT_EQ(state->artifactState(MeetingDetailTab::transcript), MeetingArtifactState::ready);
    EXPECT_EQ(state->artifactState(MeetingDetailTab::insight), MeetingArtifactState::processing);
    EXPECT_TRUE(state->polling());

    jump(1);
    cycle(*state);
    EXPECT_EQ(state->artifactState(MeetingDetailTab::insight), MeetingArtifactState::ready);
    EXPECT_EQ(state->artifactState(MeetingDetailTab::minutes), MeetingArtifactState::ready);
    EXPECT_TRUE(state->detail()->knowledge.hasContent());
    // Polling ends with the answer that brings the last generated content, two cycles after the
    // first load.
    EXPECT_FALSE(state->polling());
    EXPECT_EQ(clock->pending(), 0);
    // The list covers the whole test, so the wait after the first load is checked as well as the
    // one between the two cycles.
    for (std::chrono::milliseconds wait : clock->requested)
        EXPECT_EQ(wait, 8000ms);
}

TEST_F(MeetingDetailPageStateTest, ThePollGivesUpAfterFortyFiveCyclesAndAnAppliedReloadStartsItAgain)
{
    addMeeting(QStringLiteral("m1"), 2, 0);
    // No stage is jumped in this test, so the meeting stays unfinished and only the cycle limit
    // can end the poll.
    processMeeting();
    auto state = shownPage();
    // Drops the request of the first load, so the count below holds poll reloads only.
    gateway().clearRequestLog();
    for (int i = 0; i < MeetingDetailPageState::kPollCycles; ++i)
        cycle(*state);
    // The number is written out beside kPollCycles on purpose: 45 cycles must give 45 requests,
    // and a changed constant fails here instead of passing unnoticed.
    EXPECT_EQ(gateway().requestsTo(kDetailPath).size(), 45);
    EXPECT_FALSE(state->polling());
    EXPECT_EQ(clock->pending(), 0);

    // A reload made outside the poll starts it afresh, with one new wait pending, although the
    // earlier cycles were used up.
    run(state->loadDetail(true));
    EXPECT_TRUE(state->polling());
    EXPECT_EQ(clock->pending(), 1);
}

// An error answer of a silent reload keeps the meeting on screen and on disk, and says so beside it.
TEST_F(MeetingDetailPageStateTest, AnErrorAnswerDuringAPollKeepsTheShownMeetingAndTheCache)
{
    addMeeting(QStringLiteral("m1"), 2, 0);
    processMeeting();
    auto state = shownPage();
    ASSERT_TRUE(cachedDetail().has_value());
    // The request succeeds but its result code is an error. The page shows resMessage as the
    // inline text, and unlike a deleted meeting the content stays.
    scriptAnswer(kDetailPath, R"({"resCode": "SERVER_BUSY", "resMessage": "服务繁忙", "resContent": null})");
    cycle(*state);
    ASSERT_TRUE(state->detail().has_value());
    EXPECT_EQ(state->detail()->meetingId, QStringLiteral("m1"));
    ASSERT_TRUE(state->inlineError().has_value());
    EXPECT_EQ(*state->inlineError(), QStringLiteral("服务繁忙"));
    EXPECT_FALSE(state->errorMessage().has_value());
    ASSERT_TRUE(cachedDetail().has_value());
    EXPECT_TRUE(cachedDetail()->rawDetail.has_value());
    // An error answer does not end the loop, which is what lets the next cycle recover.
    EXPECT_TRUE(state->polling());

    cycle(*state); // the next good answer clears the error
    EXPECT_FALSE(state->inlineError().has_value());
}

TEST_F(MeetingDetailPageStateTest, ARegenerationFollowsUpEveryFiveSecondsAndAFailureIsToasted)
{
    addMeeting(QStringLiteral("m1"), 2);
    auto state = shownPage();
    ASSERT_FALSE(state->polling());

    failNext(QStringLiteral("/quarnasst-meeting/v2/meeting/regenerate-module"), 500);
    run(state->regenerateModule(MeetingDetailTab::minutes));
    // A refused request must not leave the tab marked as regenerating, or the follow-up would wait
    // for work that was not accepted. Its toast is an ordinary one, while a failed pipeline retry
    // raises a danger toast.
    EXPECT_FALSE(state->flags().regenerating.contains(MeetingDetailTab::minutes));
    ASSERT_EQ(toasts->size(), 1);
    EXPECT_FALSE(toastDanger(0));

    run(state->regenerateModule(MeetingDetailTab::transcript)); // no module word: nothing is sent
    EXPECT_TRUE(state->flags().regenerating.isEmpty());

    run(state->regenerateModule(MeetingDetailTab::knowledge));
    EXPECT_TRUE(state->flags().regenerating.contains(MeetingDetailTab::knowledge));
    // The two requests are the failed one for minutes and the accepted one for knowledge; the
    // transcript call between them added none.
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v2/meeting/regenerate-module")).size(), 2);
    // The follow-up has its own wait of 5 seconds, shorter than the 8 seconds of the generating
    // poll.
    ASSERT_EQ(clock->requested.constLast(), 5000ms);
    // The module reports nothing in progress after one cycle: the follow-up ends and the old content shows.
    cycle(*state);
    EXPECT_FALSE(state->flags().regenerating.contains(MeetingDetailTab::knowledge));
    EXPECT_EQ(clock->pending(), 0);
}

TEST_F(MeetingDetailPageStateTest, APipelineRetryRunsUntilTheMeetingWorksAgainAndItsFailureIsDanger)
{
    addMeeting(QStringLiteral("m1"), 2, 0);
    processMeeting();
    // Set after processMeeting(), which creates the run, and before the page opens, so that the
    // first load already reads the failure.
    gateway().areaState<gateway::MeetingProcessingState>().run(QStringLiteral("m1"))->pipelineFailed = true;
    auto state = shownPage();
    ASSERT_EQ(state->detail()->status, QStringLiteral("Failed"));
    EXPECT_EQ(state->artifactState(MeetingDetailTab::minutes), MeetingArtifactState::failed);

    failNext(QStringLiteral("/quarnasst-meeting/v2/meeting/import/retry-pipeline"), 500);
    run(state->retryArtifact(MeetingDetailTab::minutes));
    // A retry the server did not accept starts no loop, so the user can press again.
    EXPECT_FALSE(state->flags().pipelineRetryRunning);
    ASSERT_EQ(toasts->size(), 1);
    EXPECT_TRUE(toastDanger(0));

    run(state->retryArtifact(MeetingDetailTab::minutes));
    EXPECT_TRUE(state->flags().pipelineRetryRunning);
    // While the retry runs, the artifact that was failed is shown as processing.
    EXPECT_EQ(state->artifactState(MeetingDetailTab::minutes), MeetingArtifactState::processing);
    // Lets the meeting work again on the gateway; the reload in the next cycle reads that and ends
    // the retry loop.
    gateway().areaState<gateway::MeetingProcessingState>().run(QStringLiteral("m1"))->pipelineFailed = false;
    cycle(*state);
    EXPECT_FALSE(state->flags().pipelineRetryRunning);
    EXPECT_TRUE(state->polling()); // processing again: the generating poll takes over
}

TEST_F(MeetingDetailPageStateTest, PressingTheCurrentRatingWithdrawsItAndAFailureBringsItBack)
{
    addMeeting(QStringLiteral("m1"), 2);
    auto state = shownPage();
    const QString path = QStringLiteral("/quarnasst-meeting/v2/meeting/feedback");
    // There is no rating yet, so this press sets one. The same press again means withdrawal.
    run(state->submitFeedback(MeetingFeedbackTab::summary, MeetingFeedbackStatus::like));
    EXPECT_EQ(state->feedbackStatus(MeetingFeedbackTab::summary), MeetingFeedbackStatus::like);

    failNext(path, 500);
    run(state->submitFeedback(MeetingFeedbackTab::summary, MeetingFeedbackStatus::like));
    // The request did carry the withdrawal. The page is back at like because the server failed,
    // not because nothing was sent.
    EXPECT_TRUE(gateway().requestsTo(path).constLast().body().contains("cancel"));
    EXPECT_EQ(state->feedbackStatus(MeetingFeedbackTab::summary), MeetingFeedbackStatus::like);
    ASSERT_EQ(toasts->size(), 1);
    EXPECT_TRUE(toastDanger(0));

    // After the failure the rating is like again, so the same press tries the withdrawal once
    // more. A withdrawn rating reads as cancel, and the in-flight mark is gone once the answer is
    // in.
    run(state->submitFeedback(MeetingFeedbackTab::summary, MeetingFeedbackStatus::like));
    EXPECT_EQ(state->feedbackStatus(MeetingFeedbackTab::summary), MeetingFeedbackStatus::cancel);
    EXPECT_FALSE(state->feedbackInFlight(MeetingFeedbackTab::summary));
}

TEST_F(MeetingDetailPageStateTest, ATodoTickedTwiceQuicklySendsOneRequest)
{
    gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("m1"), 2);
    meeting.todos.append(QJsonObject { { "id", "t1" }, { "event", "Send notes" }, { "completed", false } });
    auto state = shownPage();
    ASSERT_EQ(state->todos().size(), 1);
    const MeetingTodoItem todo = state->todos().first();
    // A QCoro task runs to its first suspension as soon as it is created, so the first call has
    // marked t1 as in flight before the second is made. Both get the same unticked copy, and
    // without that mark each would send a request.
    QCoro::Task<> first = state->toggleTodo(todo);
    QCoro::Task<> second = state->toggleTodo(todo);
    EXPECT_TRUE(state->todoInFlight(QStringLiteral("t1")));
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/meeting/todo/complete")).size(), 1);
    EXPECT_TRUE(state->todos().first().completed);

    failNext(QStringLiteral("/quarnasst-meeting/v0/meeting/todo/complete"), 500);
    run(state->toggleTodo(state->todos().first()));
    EXPECT_TRUE(state->todos().first().completed); // the previous value stays
    // The one toast belongs to the failed call, so the dropped second tick raised none.
    EXPECT_EQ(toasts->size(), 1);
}

TEST_F(MeetingDetailPageStateTest, AShareGivesTheLinkOrTheFailureText)
{
    addMeeting(QStringLiteral("m1"), 2);
    auto state = shownPage();
    QSignalSpy links(state.get(), &MeetingDetailPageState::shareLinkReady);
    // Supplies a selection that has modules, in contrast to the empty one tried first.
    MeetingSharePickerModel picker(false, false, {});
    run(state->share(MeetingShareSelection {})); // no module: nothing is sent
    EXPECT_TRUE(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v2/meeting/share")).isEmpty());

    run(state->share(picker.selection()));
    ASSERT_EQ(links.size(), 1);
    EXPECT_TRUE(links.first().first().toString().startsWith(QStringLiteral("https://")));
    EXPECT_FALSE(state->shareInFlight());

    failNext(QStringLiteral("/quarnasst-meeting/v2/meeting/share"), 500);
    run(state->share(picker.selection()));
    // A failed share gives no second link signal; the count is still that of the successful one.
    EXPECT_EQ(links.size(), 1);
    ASSERT_EQ(toasts->size(), 1);
    EXPECT_FALSE(toastText(0).isEmpty());
}

TEST_F(MeetingDetailPageStateTest, ReassigningEverySentenceOfASpeakerMarksTheArtifactsStale)
{
    gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("m1"), 3);
    // The first and third sentences keep their common speaker while the second gets another.
    // Editing the first for the whole speaker must therefore give two overrides, and none for the
    // second.
    meeting.segments[1].insert(QStringLiteral("speakerId"), QStringLiteral("spk-2"));
    // Set before the page loads, so the stale check on the minutes below runs against a meeting
    // that has a summary.
    meeting.detailedSummary = QJsonObject { { "detailedSummary",
                                              QJsonObject { { "summaryInfo", QJsonObject { { "content", "Overview" } } } } } };
    auto state = shownPage();
    const MeetingTranscriptSegment edited = state->detail()->segments.first();
    const MeetingSpeakerCandidate ann { QStringLiteral("spk-9"), QStringLiteral("Ann"), QString(), QString() };
    // The last argument extends the edit from this sentence to every sentence of the same speaker.
    state->applySpeakerEdit(edited, ann, true);
    EXPECT_EQ(state->speakerOverrides().size(), 2);
    EXPECT_FALSE(state->speakerOverrides().contains(state->detail()->segments.at(1).segmentId));
    EXPECT_EQ(state->artifactState(MeetingDetailTab::minutes), MeetingArtifactState::stale);
    EXPECT_EQ(toastText(0), S::of(texts).meetingContactUpdated());

    run(state->regenerateModule(MeetingDetailTab::insight)); // regenerating one clears the banner on all
    EXPECT_FALSE(state->flags().artifactsStale);
}

TEST_F(MeetingDetailPageStateTest, AfterAnIdentityChangeThePollRunsAtLeastTwoCycles)
{
    addMeeting(QStringLiteral("m1"), 2);
    auto state = shownPage();
    run(state->identityChanged());
    // The meeting itself is finished, so it is this flag that shows the artifacts as processing
    // and keeps the poll going.
    EXPECT_TRUE(state->flags().identityRegenerating);
    EXPECT_EQ(state->artifactState(MeetingDetailTab::insight), MeetingArtifactState::processing);
    ASSERT_TRUE(state->polling());
    cycle(*state);
    // The first answer already shows a finished meeting, yet it must not end the poll. Only the
    // second cycle does, and it clears the flag too.
    EXPECT_TRUE(state->polling());
    cycle(*state);
    EXPECT_FALSE(state->polling());
    EXPECT_FALSE(state->flags().identityRegenerating);
}

} // namespace
} // namespace vexo
