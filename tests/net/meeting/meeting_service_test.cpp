#include "generated/l10n.h"
#include "tests/net/meeting/meeting_net_support.h"

namespace vexo {
namespace {

// Queued answers, faults and log lookups are keyed by the path built from these prefixes, so a
// scripted answer takes effect only if the service asks under the same version.
const QString kV0 = QStringLiteral("/quarnasst-meeting/v0/meeting/");
const QString kV2 = QStringLiteral("/quarnasst-meeting/v2/meeting/");

class MeetingServiceTest : public test::MeetingServiceFixture
{
protected:
    // Reads the same facility that was handed to the service in SetUp(), so the expected and the
    // actual text come from one source and a reworded message breaks no test.
    S s() const { return S::of(texts); }
    // Only the id varies between tests. An empty id yields a candidate with a valid name and
    // nothing to identify it, which one test uses to have the service refuse it.
    MeetingSpeakerCandidate speaker(const char *id) { return {QString::fromLatin1(id), QStringLiteral("Bob"), {}, {}}; }
};

// Every call without a session answers at once with its own text and sends nothing.
TEST_F(MeetingServiceTest, WithoutASessionNothingIsSent)
{
    // The meeting exists in the gateway, so the empty page below comes from the missing session
    // and not from a lack of data.
    addMeeting(QStringLiteral("m1"));
    // The session callback reads this flag each time it is called, so flipping it now reaches the
    // service that SetUp() has already built.
    signedIn = false;
    const QString expired = s().meetingSessionExpired();
    // A refused page still echoes the page number asked for, here 3, with the usual size of 20, so
    // the caller can place the error on the right page.
    const MeetingPage page = run(service->fetchMeetings(3, 1));
    EXPECT_TRUE(page.items.isEmpty());
    EXPECT_EQ(page.pageId, 3);
    EXPECT_EQ(page.pageSize, 20);
    EXPECT_EQ(page.totalCount, 0);
    EXPECT_EQ(page.errorMessage, expired);

    const QString m1 = QStringLiteral("m1");
    EXPECT_EQ(run(service->fetchMeetingDetail(m1)).errorMessage, expired);
    EXPECT_EQ(run(service->editMeetingSummary({{"meetingId", m1}, {"todo", QJsonArray()}})).resMessage, expired);
    EXPECT_EQ(run(service->updateIdentityJudgment(QStringLiteral("PM"), m1)).resMessage, expired);
    EXPECT_EQ(run(service->regenerateMeetingModule(m1, QStringLiteral("AI_INSIGHT"))).resMessage, expired);
    EXPECT_EQ(run(service->retryMeetingPipeline(m1)).resMessage, expired);
    EXPECT_EQ(run(service->fetchCandidateSpeakers(m1)).resMessage, s().meetingSpeakerLoadFailed());
    EXPECT_EQ(run(service->updateMeetingSpeaker(m1, QStringLiteral("s"), speaker("spk"), false)).resMessage,
              s().meetingUpdateContactFailed());
    EXPECT_EQ(run(service->addCandidateSpeaker(m1, QStringLiteral("Bob"))).resMessage, s().meetingAddContactFailed());
    EXPECT_EQ(run(service->completeMeetingTodo(m1, QStringLiteral("t"), true)).resMessage, s().meetingActionFailed());
    EXPECT_EQ(run(service->createShareLink(m1, {MeetingShareModule::transcript})).resMessage, s().meetingShareLinkFailed());
    EXPECT_EQ(run(service->submitMeetingFeedback(m1, MeetingFeedbackTab::summary, MeetingFeedbackStatus::like)).resMessage,
              expired);
    // The caller supplies "given" as its error text, yet the expired session takes precedence over
    // it.
    EXPECT_EQ(run(service->submitTemplateNoteTask({}, QStringLiteral("given"), m1, {}, QStringLiteral("tpl"))).errorMessage,
              expired);
    EXPECT_EQ(run(service->editTemplateNote(QStringLiteral("#"), m1, 1)).resMessage, expired);
    EXPECT_EQ(run(service->deleteTemplateNote(m1, 1)).resMessage, expired);
    EXPECT_EQ(run(service->fetchVisibleMeetingTemplates()).errorMessage, expired);
    EXPECT_EQ(run(service->registerMeetingFromOss({}, QStringLiteral("n"), QStringLiteral("o"))).resMessage, expired);
    EXPECT_EQ(run(service->deleteMeeting(m1)).resMessage, expired);
    EXPECT_EQ(run(service->resolveAudioUrl(QStringLiteral("a/b.wav"))).resMessage, expired);
    // One check at the end covers all the calls above. addMeeting() writes to the gateway's state
    // directly and so leaves no entry in the log.
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}

TEST_F(MeetingServiceTest, ListsFinishedMeetingsWithTheBodyTheServerReads)
{
    // Two more meetings than fit on a page, so the page size (20) and the total (22) can be told
    // apart.
    for (int i = 0; i < 22; ++i)
        addMeeting(QStringLiteral("m%1").arg(i));
    // Status 0 keeps this meeting out of the list of status 1, which is why the total stays 22 and
    // not 23.
    addMeeting(QStringLiteral("processing"), 0, 0);
    const MeetingPage first = run(service->fetchMeetings(1, 1, QStringLiteral("  ")));
    ASSERT_FALSE(first.errorMessage.has_value());
    EXPECT_EQ(first.items.size(), 20);
    EXPECT_EQ(first.items.first().meetingId, QStringLiteral("m21")); // newest first
    EXPECT_EQ(first.totalCount, 22);
    // The whole object is compared, so an extra field would fail too. That also shows that the
    // blank third argument adds nothing to the body.
    EXPECT_EQ(QJsonDocument::fromJson(sentBody(kV0 + "list")).object(),
              (QJsonObject{{"userId", "u-1"}, {"pageId", 1}, {"pageSize", 20}, {"sortField", "createdAt"},
                           {"sortOrder", "desc"}, {"summaryStatus", 1}}));

    // The next sentBody() would otherwise find two requests to the list path and fail.
    gateway().clearRequestLog();
    // The padded third argument has to arrive trimmed, as recordingDeviceType, and status 0 has to
    // be sent as a number instead of being left out as if it were unset.
    const MeetingPage processing = run(service->fetchMeetings(1, 0, QStringLiteral(" meeting ")));
    ASSERT_EQ(processing.items.size(), 1);
    EXPECT_EQ(processing.items.first().meetingId, QStringLiteral("processing"));
    const QJsonObject processingBody = QJsonDocument::fromJson(sentBody(kV0 + "list")).object();
    EXPECT_EQ(processingBody.value("summaryStatus"), QJsonValue(0));
    EXPECT_EQ(processingBody.value("recordingDeviceType"), QJsonValue("meeting"));
}

TEST_F(MeetingServiceTest, ListAnswersAreReadLeniently)
{
    // A lower-case "ok" counts as success and the stray 7 is skipped, leaving two items. The text
    // "2" is read as page 2 and replaces the requested 5, the absent page size becomes 20, and
    // 12.9 is cut to 12.
    scriptAnswer(kV0 + "list", R"({"resCode":"ok","resContent":{"pageContent":[{"meetingId":"a"},7,{"meetingId":"b"}],"pageId":"2","totalCount":12.9}})");
    const MeetingPage page = run(service->fetchMeetings(5, 1));
    ASSERT_FALSE(page.errorMessage.has_value());
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items.at(1).meetingId, QStringLiteral("b"));
    EXPECT_EQ(page.pageId, 2);
    EXPECT_EQ(page.pageSize, 20);
    EXPECT_EQ(page.totalCount, 12);

    // A success code with an array where an object belongs is treated as an unreadable answer and
    // gets the network text, not an empty page.
    scriptAnswer(kV0 + "list", R"({"resCode":"OK","resContent":[1,2]})");
    EXPECT_EQ(run(service->fetchMeetings(1, 1)).errorMessage, s().meetingDetailNetworkError());
    // For a refusal the server's message is shown when there is one, and the list's own text
    // stands in when the field is absent, as the next answer shows.
    scriptAnswer(kV0 + "list", R"({"resCode":"LIMITED","resMessage":"slow down"})");
    EXPECT_EQ(run(service->fetchMeetings(1, 1)).errorMessage, QStringLiteral("slow down"));
    scriptAnswer(kV0 + "list", R"({"resCode":"LIMITED"})");
    EXPECT_EQ(run(service->fetchMeetings(1, 1)).errorMessage, s().meetingListLoadFailed());
    // An HTTP error status and a dropped connection lead to different texts, so the user can tell
    // a failing service from a failing network.
    failNext(kV0 + "list", 503);
    EXPECT_EQ(run(service->fetchMeetings(1, 1)).errorMessage, s().meetingDetailServiceError());
    failNext(kV0 + "list", 0, true);
    EXPECT_EQ(run(service->fetchMeetings(4, 1)).errorMessage, s().meetingDetailNetworkError());
}

TEST_F(MeetingServiceTest, DetailIsTheMeetingOrSaysWhyNot)
{
    // The space inside the id is part of it, while the spaces around it in the call are not. The
    // request below therefore has to trim the ends and encode the middle.
    addMeeting(QStringLiteral("m 1"), 3);
    const MeetingDetailResult found = run(service->fetchMeetingDetail(QStringLiteral("  m 1 ")));
    ASSERT_TRUE(found.detail.has_value());
    EXPECT_EQ(found.detail->segments.size(), 3);
    // QUrl::path() decodes by default and would show a plain space. The fully encoded form is
    // needed to see that %20 was sent.
    EXPECT_EQ(gateway().requestLog().constLast().url().path(QUrl::FullyEncoded), kV0 + "m%201");

    const MeetingDetailResult unknown = run(service->fetchMeetingDetail(QStringLiteral("nope")));
    EXPECT_TRUE(unknown.isMissing);
    EXPECT_EQ(unknown.errorMessage, s().meetingDetailLoadFailed());

    // A refusal that carries a message is passed on as an error and does not set isMissing, even
    // though its code speaks of a meeting not found. The unknown id above is the case that sets
    // the flag.
    scriptAnswer(kV0 + "m1", R"({"resCode":"MEETING_NOT_FOUND","resMessage":"会议不存在"})");
    const MeetingDetailResult refused = run(service->fetchMeetingDetail(QStringLiteral("m1")));
    EXPECT_EQ(refused.errorMessage, QStringLiteral("会议不存在"));
    EXPECT_FALSE(refused.isMissing);

    // A success whose meeting id is only spaces holds no usable meeting, so it is reported as
    // missing with the service's own text.
    scriptAnswer(kV0 + "m1", R"({"resCode":"OK","resContent":{"meetingId":"  "}})");
    const MeetingDetailResult blank = run(service->fetchMeetingDetail(QStringLiteral("m1")));
    EXPECT_TRUE(blank.isMissing);
    EXPECT_EQ(blank.errorMessage, s().meetingDetailLoadFailed());

    // An empty message from the server is kept as it is. Only the list test's answer without the
    // field gets a replacement text.
    scriptAnswer(kV0 + "m1", R"({"resCode":"NO","resMessage":""})");
    const MeetingDetailResult empty = run(service->fetchMeetingDetail(QStringLiteral("m1")));
    EXPECT_EQ(empty.errorMessage, QString());
    EXPECT_FALSE(empty.isMissing);
    failNext(kV0 + "m1", 503);
    EXPECT_EQ(run(service->fetchMeetingDetail(QStringLiteral("m1"))).errorMessage, s().meetingDetailServiceError());
}

// A meeting recorded over the live websocket is listed, and its detail holds what was transcribed.
TEST_F(MeetingServiceTest, LiveRecordedMeetingAppearsWithItsSegments)
{
    // These calls change the gateway's state directly and open no socket, so the test covers how
    // the service reads a live meeting and not how it was streamed.
    meetings().startLive(userId, QStringLiteral("mtg-9"));
    meetings().addLiveSegment(QStringLiteral("mtg-9"), {{"segmentId", "mtg-9-seg-1"}, {"text", "Hello"}, {"startTime", 0}});
    EXPECT_EQ(run(service->fetchMeetings(1, 0)).items.size(), 1); // still processing
    // Finishing moves the meeting from the status 0 list to the status 1 list, where the next call
    // looks for it.
    meetings().finishLive(QStringLiteral("mtg-9"), true);
    const MeetingPage done = run(service->fetchMeetings(1, 1));
    ASSERT_EQ(done.items.size(), 1);
    EXPECT_EQ(done.items.first().meetingId, QStringLiteral("mtg-9"));
    const MeetingDetailResult detail = run(service->fetchMeetingDetail(QStringLiteral("mtg-9")));
    ASSERT_TRUE(detail.detail.has_value());
    ASSERT_EQ(detail.detail->segments.size(), 1);
    EXPECT_EQ(detail.detail->segments.first().text, QStringLiteral("Hello"));
}

TEST_F(MeetingServiceTest, ActionsSucceedAgainstTheStandInAndFailWithTheServersWordOrTheirOwn)
{
    gateway::MeetingState::Meeting &m = addMeeting(QStringLiteral("m1"));
    m.todos.append(QJsonObject{{"id", "t1"}, {"completed", false}});
    m.templateNotes.append(QJsonObject{{"noteId", 5}, {"templateId", "tpl"}, {"status", "SUCCEEDED"}});
    // The padding makes each success below also prove that the call trims the meeting id.
    const QString id = QStringLiteral(" m1 ");
    struct Case
    {
        const char *name;
        // The meeting id is a parameter so that the same call can run twice, once for the existing
        // meeting and once for an unknown one.
        std::function<QCoro::Task<MeetingActionResult>(const QString &)> call;
        QString fallback;
    };
    // The order matters because the cases share one meeting: the note is edited before it is
    // deleted, and the meeting itself goes last since the cases before it need it.
    const QList<Case> cases{
        {"summary", [&](const QString &mid) { return service->editMeetingSummary({{"meetingId", mid}, {"detailedSummary", QJsonObject()}}); },
         s().meetingRecordSaveFailed()},
        {"identity", [&](const QString &mid) { return service->updateIdentityJudgment(QStringLiteral(" PM "), mid); },
         s().meetingIdentitySaveFailedRetry()},
        {"regenerate", [&](const QString &mid) { return service->regenerateMeetingModule(mid, QStringLiteral("KNOWLEDGE")); },
         s().meetingRegenerateFailed()},
        {"retry", [&](const QString &mid) { return service->retryMeetingPipeline(mid); }, s().meetingPipelineRetryFailed()},
        {"todo", [&](const QString &mid) { return service->completeMeetingTodo(mid, QStringLiteral(" t1 "), true); },
         s().meetingActionFailed()},
        {"speaker", [&](const QString &mid) { return service->updateMeetingSpeaker(mid, QStringLiteral("m1-s1"), speaker("spk-9"), true); },
         s().meetingUpdateContactFailed()},
        {"note edit", [&](const QString &mid) { return service->editTemplateNote(QStringLiteral("# new"), mid, 5); },
         s().meetingRecordSaveFailed()},
        {"register", [&](const QString &) { return service->registerMeetingFromOss(QStringLiteral(" g "), QStringLiteral(" n "), QStringLiteral(" oss/a.m4a ")); },
         s().meetingRegisterFailed()},
        {"note delete", [&](const QString &mid) { return service->deleteTemplateNote(mid, 5); },
         s().meetingProcessingDeleteFailed()},
        {"delete", [&](const QString &mid) { return service->deleteMeeting(mid); }, s().meetingProcessingDeleteFailed()},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(run(c.call(id)).isSuccess()) << c.name;
        // Registering ignores the id passed in, so running it for "gone" would simply succeed
        // again and say nothing about an unknown meeting.
        if (QLatin1String(c.name) != QLatin1String("register")) {
            EXPECT_EQ(run(c.call(QStringLiteral("gone"))).resMessage, QStringLiteral("会议不存在")) << c.name;
        }
    }
    // With m1 deleted by the last case, the registered meeting is the only one the user has left.
    // Its title and path show that the padding was removed before sending.
    const auto &registered = *meetings().meetingsOf(userId).first();
    EXPECT_EQ(registered.title, QStringLiteral("n"));
    EXPECT_EQ(registered.ossUrl, QStringLiteral("oss/a.m4a"));
    EXPECT_EQ(meetings().find(userId, QStringLiteral("m1")), nullptr); // deleted last
}

TEST_F(MeetingServiceTest, RequestsCarryNumbersTrimmedIdsAndTheSessionsUser)
{
    gateway::MeetingState::Meeting &m = addMeeting(QStringLiteral("m1"));
    m.todos.append(QJsonObject{{"id", "t1"}, {"completed", false}});
    ASSERT_TRUE(run(service->completeMeetingTodo(QStringLiteral(" m1"), QStringLiteral("t1 "), false)).isSuccess());
    // The raw bytes can be compared because QJsonObject writes its keys in sorted order. They show
    // that false is sent as the number 0, that both ids are trimmed and that the user comes from
    // the session.
    EXPECT_EQ(sentBody(kV0 + "todo/complete"), QByteArray(R"({"completed":0,"meetingId":"m1","todoId":"t1","userId":"u-1"})"));

    // A blank userId is filled in from the session, and a field the service does not know, such as
    // "extra", is passed through unchanged.
    ASSERT_TRUE(run(service->editMeetingSummary({{"meetingId", "m1"}, {"userId", "  "}, {"todo", QJsonArray()}, {"extra", 1}})).isSuccess());
    const QJsonObject edit = QJsonDocument::fromJson(sentBody(kV2 + "summary/edit")).object();
    EXPECT_EQ(edit.value("userId").toString(), QStringLiteral("u-1"));
    EXPECT_EQ(edit.value("extra").toInt(), 1);
    // Ids alone are no change to save, which has a text of its own. A blank meeting id, in the
    // next call, gives the general save failure instead.
    EXPECT_EQ(run(service->editMeetingSummary({{"meetingId", "m1"}, {"userId", "u-1"}})).resMessage, s().meetingSummaryNoChanges());
    EXPECT_EQ(run(service->editMeetingSummary({{"meetingId", " "}, {"todo", QJsonArray()}})).resMessage, s().meetingRecordSaveFailed());

    ASSERT_TRUE(run(service->updateMeetingSpeaker(QStringLiteral("m1"), QStringLiteral("m1-s1"), speaker("spk-2"), true)).isSuccess());
    // toInt(-1) yields -1 for a missing field and also for a JSON boolean, so only a real number 1
    // passes here.
    EXPECT_EQ(QJsonDocument::fromJson(sentBody(kV2 + "m1/speaker")).object().value("type").toInt(-1), 1);
    // An empty speaker id is refused before anything is sent. The count after it is still 1, from
    // the successful update above.
    EXPECT_EQ(run(service->updateMeetingSpeaker(QStringLiteral("m1"), QStringLiteral("m1-s1"), speaker(""), false)).resMessage,
              s().meetingUpdateContactFailed());
    EXPECT_EQ(gateway().requestsTo(kV2 + "m1/speaker").size(), 1);

    // A blank identity, a note id of 0 and a blank file name are each refused with the text of
    // their own call. For the registration the log also shows that no request went out.
    EXPECT_EQ(run(service->updateIdentityJudgment(QStringLiteral("  "), QStringLiteral("m1"))).resMessage, s().meetingIdentityRequired());
    EXPECT_EQ(run(service->editTemplateNote(QStringLiteral("#"), QStringLiteral("m1"), 0)).resMessage, s().meetingRecordSaveFailed());
    EXPECT_EQ(run(service->registerMeetingFromOss({}, QStringLiteral(" "), QStringLiteral("o"))).resMessage, s().meetingRegisterFailed());
    EXPECT_TRUE(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v1/meeting/import/register-from-oss")).isEmpty());
}

TEST_F(MeetingServiceTest, SpeakersAreListedAddedAndNamedByTheServer)
{
    addMeeting(QStringLiteral("m1"));
    const MeetingSpeakerCandidateResult added = run(service->addCandidateSpeaker(QStringLiteral("m1"), QStringLiteral("  Carol ")));
    ASSERT_TRUE(added.isSuccess());
    EXPECT_EQ(added.resContent->speakerName, QStringLiteral("Carol"));
    EXPECT_EQ(added.resContent->kind, QStringLiteral("CUSTOM_IN_RECORDING"));
    // The list holds two speakers although only Carol was added, because the signed-in user comes
    // first.
    const MeetingSpeakerListResult listed = run(service->fetchCandidateSpeakers(QStringLiteral("m1")));
    ASSERT_EQ(listed.speakers.size(), 2);
    EXPECT_EQ(listed.speakers.at(0).kind, QStringLiteral("CURRENT_USER"));
    EXPECT_EQ(listed.speakers.at(1).speakerName, QStringLiteral("Carol"));

    // Of three entries one survives: the first has a blank name and the last is not an object. The
    // survivor's id is trimmed from " b " to "b", and its null kind is read as an empty string.
    scriptAnswer(kV2 + "m1/speakers", R"({"resCode":"OK","resContent":{"speakers":[{"speakerId":"a","speakerName":" "},{"speakerId":" b ","speakerName":"B","kind":null},"x"]}})");
    const MeetingSpeakerListResult filtered = run(service->fetchCandidateSpeakers(QStringLiteral("m1")));
    ASSERT_EQ(filtered.speakers.size(), 1);
    EXPECT_EQ(filtered.speakers.first(), (MeetingSpeakerCandidate{"b", "B", "", ""}));

    // If the answer has an id but no name, the trimmed name from the request is used. The reverse,
    // a name without an id, is a failure, since the speaker could not be referred to later.
    scriptAnswer(kV2 + "m1/speaker/name", R"({"resCode":"OK","resContent":{"speakerId":"s9"}})");
    EXPECT_EQ(run(service->addCandidateSpeaker(QStringLiteral("m1"), QStringLiteral(" Dan "))).resContent->speakerName, QStringLiteral("Dan"));
    scriptAnswer(kV2 + "m1/speaker/name", R"({"resCode":"OK","resContent":{"speakerName":"Eve"}})");
    EXPECT_EQ(run(service->addCandidateSpeaker(QStringLiteral("m1"), QStringLiteral("Eve"))).resMessage, s().meetingAddContactFailed());
}

TEST_F(MeetingServiceTest, ShareLinksFeedbackNotesAndTemplates)
{
    addMeeting(QStringLiteral("m1"));
    // The templates are CBOR values because the list may mix text and numbers. Of the four given,
    // the padded text is trimmed, the empty and the blank one are dropped and the number 12 is
    // kept, which leaves two.
    const MeetingShareResult share = run(service->createShareLink(
        QStringLiteral("m1"), {MeetingShareModule::detailedSummary, MeetingShareModule::recording},
        {QCborValue(QStringLiteral("  default ")), QCborValue(QString()), QCborValue(12), QCborValue(QStringLiteral("   "))}));
    ASSERT_TRUE(share.isSuccess());
    const QJsonObject shareBody = QJsonDocument::fromJson(sentBody(kV2 + "share")).object();
    EXPECT_EQ(shareBody.value("modules").toArray(), (QJsonArray{"DETAILED_SUMMARY", "RECORDING"}));
    EXPECT_EQ(shareBody.value("summaryTemplates").toArray(), (QJsonArray{"default", 12}));
    // An empty list does not stay empty: normalizing it gives the single template "default".
    EXPECT_EQ(MeetingService::normalizeMeetingShareSummaryTemplates({}), QList<QCborValue>{QCborValue(QStringLiteral("default"))});
    // A blank link under a success code counts as a failure, so the caller never gets an address
    // it cannot open.
    scriptAnswer(kV2 + "share", R"({"resCode":"OK","resContent":{"shareUrl":"  "}})");
    EXPECT_EQ(run(service->createShareLink(QStringLiteral("m1"), {MeetingShareModule::transcript})).resMessage, s().meetingShareLinkFailed());

    EXPECT_EQ(run(service->submitMeetingFeedback(QStringLiteral("m1"), MeetingFeedbackTab::realtimeInterpretation,
                                                 MeetingFeedbackStatus::like)).status, MeetingFeedbackStatus::like);
    // Has to run before the scripted feedback calls below, as sentBody() accepts only one request
    // to the path.
    EXPECT_TRUE(sentBody(kV2 + "feedback").contains(R"("tab":"realtime_interpretation")"));
    // A status named in the content overrides the one asked for, so like turns into dislike. The
    // next answer has no content and names a status only at the top level, and there the requested
    // cancel stands.
    scriptAnswer(kV2 + "feedback", R"({"resCode":"OK","resContent":"dislike"})");
    EXPECT_EQ(run(service->submitMeetingFeedback(QStringLiteral("m1"), MeetingFeedbackTab::summary, MeetingFeedbackStatus::like)).status,
              MeetingFeedbackStatus::dislike);
    scriptAnswer(kV2 + "feedback", R"({"resCode":"OK","status":"Like"})");
    EXPECT_EQ(run(service->submitMeetingFeedback(QStringLiteral("m1"), MeetingFeedbackTab::summary, MeetingFeedbackStatus::cancel)).status,
              MeetingFeedbackStatus::cancel);

    const MeetingTemplateNoteSubmitResult note =
        run(service->submitTemplateNoteTask(QStringLiteral(" Acme "), QStringLiteral("given"), QStringLiteral("m1"), QStringLiteral(" "), QStringLiteral(" tpl ")));
    EXPECT_FALSE(note.errorMessage.has_value());
    // value_or(0) lets a missing id fail in the same way as an id of 0.
    EXPECT_GT(note.noteId.value_or(0), 0);
    const QJsonObject noteBody = QJsonDocument::fromJson(sentBody(kV2 + "template-note/tasks")).object();
    EXPECT_EQ(noteBody.value("counterparty").toString(), QStringLiteral("Acme"));
    // The blank fourth argument must leave the key out altogether, not send it with an empty
    // value.
    EXPECT_FALSE(noteBody.contains("projectId"));
    // A note id of 0 is no valid id, so the success code is not believed and the caller's own text
    // "given" comes back.
    scriptAnswer(kV2 + "template-note/tasks", R"({"resCode":"OK","resContent":{"noteId":0}})");
    EXPECT_EQ(run(service->submitTemplateNoteTask({}, QStringLiteral("given"), QStringLiteral("m1"), {}, QStringLiteral("tpl"))).errorMessage,
              QStringLiteral("given"));

    const MeetingTemplateCatalogResult catalog = run(service->fetchVisibleMeetingTemplates());
    ASSERT_TRUE(catalog.catalog.has_value());
    EXPECT_FALSE(catalog.catalog->groups.isEmpty());
    // An empty group list is still a valid catalog. It must not be mistaken for a failed load, so
    // there is no error text.
    scriptAnswer(kV2 + "templates", R"({"resCode":"OK","resContent":{"groups":[]}})");
    const MeetingTemplateCatalogResult odd = run(service->fetchVisibleMeetingTemplates());
    ASSERT_TRUE(odd.catalog.has_value());
    EXPECT_TRUE(odd.catalog->groups.isEmpty());
    EXPECT_FALSE(odd.errorMessage.has_value());
}

TEST_F(MeetingServiceTest, RecordingUrlsAreSignedByTheServerAndAlwaysHttps)
{
    // A full web address needs neither a session nor a signature. Only its scheme changes, the
    // query survives, and the log stays empty.
    signedIn = false;
    EXPECT_EQ(run(service->resolveAudioUrl(QStringLiteral("  http://cdn.example.com/a.wav?x=1  "))).url,
              QStringLiteral("https://cdn.example.com/a.wav?x=1"));
    EXPECT_EQ(run(service->resolveAudioUrl(QStringLiteral(" \t "))).resMessage, s().meetingNoRecording());
    EXPECT_TRUE(gateway().requestLog().isEmpty());

    signedIn = true;
    const AudioUrlResult signedUrl = run(service->resolveAudioUrl(QStringLiteral(" rec/u-1/a b.wav ")));
    ASSERT_TRUE(signedUrl.isSuccess());
    // The stand-in signs an address on its own path-style store; only the scheme changes.
    const QString address = signedUrl.url.value_or(QString());
    // Cutting four characters removes "http" and keeps the rest from "://" on, so the expected
    // address has the same host and port under the other scheme.
    const QString storeBase = QStringLiteral("https") + baseUrl().toString().mid(4) + QStringLiteral("/vexo-standin/rec/u-1/a%20b.wav?");
    EXPECT_TRUE(address.startsWith(storeBase)) << address.toStdString();
    EXPECT_TRUE(address.contains(QLatin1String("&Signature="))) << address.toStdString();
    // The server has to receive the storage path with its inner space intact. Only the outer
    // spaces are removed.
    EXPECT_EQ(gateway().requestLog().constLast().queryValue(QStringLiteral("path")), QStringLiteral("rec/u-1/a b.wav"));

    const QString signPath = QStringLiteral("/quarnasst-management/api/v0/storage/extend-sign");
    // The escapes in the query must survive the change of scheme. If %2B were decoded to a plus
    // sign, the signature would no longer be the one the server issued.
    scriptAnswer(signPath, R"({"resCode":"OK","resContent":{"getUrl":"http://oss.vexo.test/rec/a%20b.wav?Expires=3600&Signature=s%2Bg%3D"}})");
    EXPECT_EQ(run(service->resolveAudioUrl(QStringLiteral("rec/a b.wav"))).url,
              QStringLiteral("https://oss.vexo.test/rec/a%20b.wav?Expires=3600&Signature=s%2Bg%3D"));
    // An empty address and content that is not an object both end in the audio text, although the
    // code says OK.
    scriptAnswer(signPath, R"({"resCode":"OK","resContent":{"getUrl":""}})");
    EXPECT_EQ(run(service->resolveAudioUrl(QStringLiteral("a"))).resMessage, s().meetingAudioUrlFailed());
    scriptAnswer(signPath, R"({"resCode":"OK","resContent":"nope"})");
    EXPECT_EQ(run(service->resolveAudioUrl(QStringLiteral("a"))).resMessage, s().meetingAudioUrlFailed());
}

TEST_F(MeetingServiceTest, TransportFailuresGiveEachCallsOwnErrorText)
{
    addMeeting(QStringLiteral("m1"));
    // Deleting answers a 503 with its own failure text, while registering, below, tells a service
    // error from a network error.
    failNext(kV2 + "delete", 503);
    EXPECT_EQ(run(service->deleteMeeting(QStringLiteral("m1"))).resMessage, s().meetingProcessingDeleteFailed());
    const QString registerPath = QStringLiteral("/quarnasst-meeting/v1/meeting/import/register-from-oss");
    failNext(registerPath, 503);
    EXPECT_EQ(run(service->registerMeetingFromOss({}, QStringLiteral("n"), QStringLiteral("o"))).resMessage,
              s().meetingDetailServiceError());
    failNext(registerPath, 0, true);
    EXPECT_EQ(run(service->registerMeetingFromOss({}, QStringLiteral("n"), QStringLiteral("o"))).resMessage,
              s().meetingDetailNetworkError());

    // A token the stand-in never issued: it answers 401 like the real gateway, and the call fails.
    userToken = QStringLiteral("forged");
    // The HTTP manager keeps its headers cached, so without this call the request would still
    // carry the token that was valid before.
    http().refreshHeaderCache();
    EXPECT_EQ(run(service->retryMeetingPipeline(QStringLiteral("m1"))).resMessage, s().meetingPipelineRetryFailed());
    // Neither the failed delete nor the rejected retry may have removed the meeting from the
    // gateway.
    EXPECT_NE(meetings().find(userId, QStringLiteral("m1")), nullptr);
}

} // namespace
} // namespace vexo
