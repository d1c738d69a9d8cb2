/*
 * Imports picked audio files into a local gateway and object store, then checks both the client's
 * task list and what the servers recorded. A pick is answered at once with started, failed,
 * duplicate or cancelled; a started one reserves space, uploads, reports completion and registers
 * a meeting in the background. Tests therefore wait for a counter or a stored state before they
 * read results. The path lock and the preferences belong to the fixture, so a controller can be
 * replaced to play a restart while both keep their contents.
 */
#include "i18n/message_facility.h"
#include "generated/l10n.h"
#include "services/meeting/meeting_service.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "services/upload/meeting_audio_upload_controller.h"
#include "services/upload/meeting_recording_upload_lock.h"
#include "tests/net/upload/upload_test_support.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/private_cloud_group_state.h"

#include <QJsonArray>

using namespace vexo;
using gateway::PrivateCloudGroupState;

namespace {

class MeetingAudioImportTest : public test::UploadFixture
{
protected:
    void SetUp() override
    {
        // The fixture's own setup runs first, because makeService() and http() below come from it.
        UploadFixture::SetUp();
        upload = std::make_unique<UploadService>(makeService());
        meetings = std::make_unique<MeetingService>(http(), [this] { return sessionUser; }, texts);
        cloud = std::make_unique<CloudStorageRepository>(http());
        controller = makeController();
    }

    // Both callbacks count on the fixture, not on the controller, so the totals run on when a test
    // replaces the controller: one import followed by a restored one leaves registered at 2.
    std::unique_ptr<MeetingAudioUploadController> makeController()
    {
        // The session user is read through a callback at the time of use, so a test can sign out
        // by resetting sessionUser without building a new controller.
        auto made = std::make_unique<MeetingAudioUploadController>(MeetingAudioUploadController::Dependencies{
            [this] { return sessionUser; }, *upload, *meetings, *cloud, lock, *prefs, texts, *clock, {}});
        made->onMeetingRegistered = [this] { ++registered; };
        made->onCloudFull = [this] { ++cloudFull; };
        return made;
    }

    MeetingAudioUploadPickResult pick(const QString &path, const QString &name = {})
    {
        return controller->startUpload(MeetingAudioPickedFile{path, name, 0});
    }
    // An empty string stands for every result that is not a failure, so comparing with QString()
    // only says that the pick was not refused.
    static QString failureOf(const MeetingAudioUploadPickResult &result)
    {
        const auto *failed = std::get_if<MeetingAudioUploadPickFailed>(&result);
        return failed ? failed->message : QString();
    }

    // Replaces the whole capacity answer for the current user, so a key left out of content is
    // absent from it. sessionUser must be set. The ASSERT leaves only this helper, not the calling
    // test.
    void setCapacity(const QJsonObject &content)
    {
        HttpManager control([this] { return config(); }, {});
        const auto result = run(control.post(QStringLiteral("/__control/private-cloud/capacity"),
                                             {.data = QJsonObject{{"userId", *sessionUser}, {"resContent", content}}}));
        ASSERT_TRUE(result.ok());
    }
    PrivateCloudGroupState &groups() { return gateway().areaState<PrivateCloudGroupState>(); }
    // Needs a session user, so it must not be called once a test has signed out.
    QList<const gateway::MeetingState::Meeting *> serverMeetings()
    {
        return gateway().areaState<gateway::MeetingState>().meetingsOf(*sessionUser);
    }
    // The tail is appended to kBase as it stands, so callers give it without a leading slash.
    int requests(const QString &tail)
    {
        return int(gateway().requestsTo(CloudStorageRepository::kBase + tail).size());
    }
    // Uses the same texts the controller is given, so expected messages are looked up rather than
    // spelled out in one language.
    [[nodiscard]] S s() const { return S::of(texts); }

    MessageFacility texts;
    MeetingRecordingUploadLock lock;
    std::unique_ptr<UploadService> upload;
    std::unique_ptr<MeetingService> meetings;
    std::unique_ptr<CloudStorageRepository> cloud;
    // Declared after the services and the lock it is built from, so it is destroyed before them.
    std::unique_ptr<MeetingAudioUploadController> controller;
    int registered = 0;
    int cloudFull = 0;
};

// The stored bytes, the meeting and the completion report must all point at the same object.
TEST_F(MeetingAudioImportTest, APickedFileBecomesAMeetingWithTheUploadedBytes)
{
    // Above the single-PUT limit, so it goes up in parts.
    const QString path = writeFile(QStringLiteral("季度复盘.wav"), 6 * 1024 * 1024 + 17);
    int changes = 0;
    QObject::connect(controller.get(), &MeetingAudioUploadController::changed, [&changes] { ++changes; });

    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(path)));
    // Nothing has waited since the pick, so the task and the lock must exist as soon as
    // startUpload returns.
    ASSERT_EQ(controller->tasks().size(), 1);
    EXPECT_TRUE(lock.isLocked(path));
    ASSERT_TRUE(test::waitUntil([&] { return registered == 1; }, 20000));

    EXPECT_TRUE(controller->tasks().isEmpty());
    // The user's key is removed altogether once the last task is done; an empty list is not left
    // behind.
    EXPECT_FALSE(prefs->contains(MeetingAudioUploadTaskStore::kKeyPrefix + *sessionUser));
    EXPECT_GT(changes, 3);
    const auto listed = serverMeetings();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first()->title, "季度复盘.wav");
    EXPECT_EQ(store().objectForReference(listed.first()->ossUrl), bytesOf(path));
    EXPECT_TRUE(listed.first()->ossUrl.startsWith("https://")) << listed.first()->ossUrl.toStdString();
    ASSERT_EQ(groups().completions.size(), 1);
    const QJsonObject completion = groups().completions.first();
    // The size written above, 6,291,456 + 17 = 6,291,473 bytes; the odd 17 would expose a size
    // rounded to whole parts.
    EXPECT_EQ(completion.value("files").toArray().at(0).toObject().value("fileSize").toInteger(), 6 * 1024 * 1024 + 17);
    EXPECT_EQ(completion.value("files").toArray().at(0).toObject().value("storageUrl").toString(), listed.first()->ossUrl);
    // The group reported complete must be the one reserved. A single import ran, so the first
    // group is that one.
    EXPECT_EQ(completion.value("groupId").toString(), groups().groups.constBegin()->groupId);
    // The lock stays until the meeting leaves the server's processing states.
    EXPECT_TRUE(lock.isLocked(path));
}

TEST_F(MeetingAudioImportTest, PicksAreCheckedBeforeAnyTaskStarts)
{
    const QString text = writeFile(QStringLiteral("notes.txt"), 10);
    const QString empty = writeFile(QStringLiteral("empty.mp3"), 0);
    // A name that is nothing but an extension is refused, although the extension itself is a
    // supported one.
    const QString dotOnly = writeFile(QStringLiteral(".mp3"), 10);
    const QString tooBig = dir.filePath(QStringLiteral("long.m4a"));
    {
        // The inner scope closes the file before the pick looks at its size.
        QFile file(tooBig);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MeetingAudioUploadController::kMaxBytes + 1)); // sparse: costs no disk
    }
    EXPECT_EQ(failureOf(pick(text)), s().chatAttachmentFormatUnsupported());
    EXPECT_EQ(failureOf(pick(empty)), s().chatAttachmentFormatUnsupported());
    EXPECT_EQ(failureOf(pick(dotOnly)), s().chatAttachmentFormatUnsupported());
    EXPECT_EQ(failureOf(pick(QStringLiteral("   "))), s().chatAttachmentFormatUnsupported());
    // The picker's own name decides the type over the path's.
    EXPECT_EQ(failureOf(pick(text, QStringLiteral("renamed.MP3"))), QString());
    // The renamed file was accepted and has a task. Cancelling it at once leaves neither a task
    // nor a reservation for the checks at the end. value(0) yields a default task instead of
    // crashing if the list is empty.
    controller->cancel(controller->tasks().value(0).id);
    const QString limitText = failureOf(pick(tooBig));
    EXPECT_EQ(limitText, s().chatFileExceedsSizeLimit(QStringLiteral("long.m4a"), 500));
    // Both sides of the comparison above come from the same message, so a text that lost its
    // number would still match there; this line catches it.
    EXPECT_TRUE(limitText.contains("500")) << limitText.toStdString();
    // No picked file at all counts as cancelled, not as a failure, so no message is due.
    EXPECT_TRUE(std::holds_alternative<MeetingAudioUploadPickCancelled>(controller->startUpload(std::nullopt)));

    // Even a supported file is refused without a user, with the network error text. This comes
    // last because the picks above need the session.
    sessionUser.reset();
    EXPECT_EQ(failureOf(pick(writeFile(QStringLiteral("ok.mp3"), 10))), s().meetingDetailNetworkError());
    EXPECT_TRUE(controller->tasks().isEmpty());
    EXPECT_EQ(requests(QStringLiteral("group/pre-allocate")), 0);
}

// Together with the test above this fixes the limit as inclusive: kMaxBytes is taken, kMaxBytes +
// 1 is refused.
TEST_F(MeetingAudioImportTest, AFileOfExactlyTheLimitIsTakenAndAFullCloudStopsIt)
{
    const QString atLimit = dir.filePath(QStringLiteral("full.mp3"));
    {
        QFile file(atLimit);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MeetingAudioUploadController::kMaxBytes));
    }
    // Set before the pick, because the reservation follows without another call from the test.
    groups().nextAnswer = QStringLiteral("space");
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(atLimit)));
    ASSERT_TRUE(test::waitUntil([&] { return cloudFull == 1; }));
    // A failed task stays listed so that it can be retried, while its path is unlocked.
    ASSERT_EQ(controller->tasks().size(), 1);
    EXPECT_EQ(controller->tasks().first().phase, MeetingAudioUploadPhase::failed);
    EXPECT_EQ(controller->tasks().first().errorMessage, s().settingsCloudFullTitle());
    EXPECT_FALSE(lock.isLocked(atLimit));
    // Counts cannot be negative, so a sum of zero means each is zero: the refused reservation kept
    // the file's bytes from being sent.
    EXPECT_EQ(objectRequests(Kind::any) + objectRequests(Kind::initiate) + objectRequests(Kind::put), 0);
}

TEST_F(MeetingAudioImportTest, ACapacityThatForbidsUploadsFailsTheTaskBeforeReserving)
{
    // "allowUpload" false wins over "full" false, and the user sees the same full-cloud message as
    // after a refused reservation.
    setCapacity(QJsonObject{{"allowUpload", false}, {"full", false}});
    const QString path = writeFile(QStringLiteral("a.mp3"), 100);
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(path)));
    ASSERT_TRUE(test::waitUntil([&] { return cloudFull == 1; }));
    EXPECT_EQ(controller->tasks().first().errorMessage, s().settingsCloudFullTitle());
    EXPECT_EQ(requests(QStringLiteral("group/pre-allocate")), 0);
    EXPECT_FALSE(lock.isLocked(path));

    // "full" decides only without a boolean "allowUpload".
    setCapacity(QJsonObject{{"full", true}});
    // The answer says whether uploading is allowed, so "full" true becomes false. Comparing with a
    // filled optional also rules out an empty answer.
    EXPECT_EQ(run(controller->checkUploadCapacity()), std::optional<bool>(false));
    setCapacity(QJsonObject{{"allowUpload", true}, {"full", true}});
    EXPECT_EQ(run(controller->checkUploadCapacity()), std::optional<bool>(true));
}

TEST_F(MeetingAudioImportTest, RetryAfterAFailureReservesAgainAndFinishes)
{
    // Makes the first reservation fail for a reason other than space, so the general failure text
    // is expected and cloudFull stays 0.
    groups().nextAnswer = QStringLiteral("duplicate");
    const QString path = writeFile(QStringLiteral("b.mp3"), 1000);
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(path)));
    ASSERT_TRUE(test::waitUntil([&] { return controller->tasks().value(0).phase == MeetingAudioUploadPhase::failed; }));
    EXPECT_EQ(controller->tasks().first().errorMessage, s().meetingStatusUploadFailed());
    EXPECT_EQ(cloudFull, 0);

    groups().nextAnswer = QStringLiteral("ok");
    // run() returns when the whole retry has ended, so no waiting is needed before the checks. The
    // failed attempt left no group to reuse, hence two reservations in total.
    run(controller->retry(controller->tasks().first().id));
    EXPECT_EQ(registered, 1);
    EXPECT_TRUE(controller->tasks().isEmpty());
    EXPECT_EQ(requests(QStringLiteral("group/pre-allocate")), 2);
    ASSERT_EQ(serverMeetings().size(), 1);
}

TEST_F(MeetingAudioImportTest, ARestoredTaskSkipsTheStepsItHasDone)
{
    const QString path = writeFile(QStringLiteral("c.mp3"), 1000);
    // Everything is done except the registration: the upload stands at 1.0, the ids are known and
    // the completion is reported. Resuming must therefore make no reservation, completion or
    // credential request.
    MeetingAudioUploadTask stored;
    stored.id = QStringLiteral("t-restored");
    stored.fileName = QStringLiteral("c.mp3");
    stored.filePath = path;
    stored.createdAt = QDateTime::currentDateTimeUtc();
    stored.fingerprint = QStringLiteral("c.mp3:1000:1");
    stored.phase = MeetingAudioUploadPhase::registering;
    stored.progress = 1.0;
    stored.groupId = QStringLiteral("g-old");
    stored.cloudFileId = QStringLiteral("f-old");
    stored.ossRef = QStringLiteral("https://vexo-standin.example/quarnasst/c.mp3");
    stored.cloudCompleteDone = true;
    // The copy is still uploading and its file does not exist, so it cannot go on. It must turn
    // into a visible failure, not vanish, and must not stop the other task.
    MeetingAudioUploadTask gone = stored;
    gone.id = QStringLiteral("t-gone");
    gone.filePath = dir.filePath(QStringLiteral("deleted.mp3"));
    gone.phase = MeetingAudioUploadPhase::uploading;
    MeetingAudioUploadTaskStore(*prefs).save(*sessionUser, {stored, gone});

    controller->restoreAndResumePending();
    ASSERT_TRUE(test::waitUntil([&] { return registered == 1; }));
    ASSERT_EQ(controller->tasks().size(), 1);
    EXPECT_EQ(controller->tasks().first().id, "t-gone");
    EXPECT_EQ(controller->tasks().first().errorMessage, s().meetingStatusUploadFailed());
    EXPECT_EQ(requests(QStringLiteral("group/pre-allocate")) + requests(QStringLiteral("group/complete")), 0);
    EXPECT_EQ(stsRequests(), 0);
    ASSERT_EQ(serverMeetings().size(), 1);
    EXPECT_EQ(serverMeetings().first()->ossUrl, stored.ossRef);
    EXPECT_TRUE(lock.isLocked(path));

    // A stored failure is still there for a controller made after a restart.
    controller = makeController();
    controller->restoreAndResumePending();
    // Only the failure comes back; the registered task has already left the store.
    ASSERT_EQ(controller->tasks().size(), 1);
    EXPECT_EQ(controller->tasks().first().phase, MeetingAudioUploadPhase::failed);
}

TEST_F(MeetingAudioImportTest, CancellingDuringTheUploadLeavesNoTraceAndNoFailure)
{
    // Holds a part back so that the cancel arrives while the upload is still running.
    inject(Fault::Action::delay, Kind::part, 1, 0, 3000);
    const QString path = writeFile(QStringLiteral("d.wav"), 6 * 1024 * 1024);
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(path)));
    // The id is taken now because the task leaves the list on cancel, and the resume key is
    // derived from it.
    const QString id = controller->tasks().first().id;
    const QString resumeKey = MeetingAudioUploadController::stableUploadKey(id);
    // Without this wait there might be no resume state yet, and the later check that it is gone
    // would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return upload->resumeStates().load(resumeKey).has_value(); }, 10000));

    controller->cancel(id);
    // The list, the lock and the stored tasks are cleared by cancel() itself, so they are checked
    // before anything else runs.
    EXPECT_TRUE(controller->tasks().isEmpty());
    EXPECT_FALSE(lock.isLocked(path));
    EXPECT_FALSE(prefs->contains(MeetingAudioUploadTaskStore::kKeyPrefix + *sessionUser));
    // The run ends quietly: nothing comes back, nothing is registered.
    test::waitUntil([] { return false; }, 500);
    // The resume state may outlast cancel() for a moment, so it is checked only after the wait.
    EXPECT_FALSE(upload->resumeStates().load(resumeKey).has_value());
    EXPECT_TRUE(controller->tasks().isEmpty());
    EXPECT_EQ(registered, 0);
    EXPECT_TRUE(serverMeetings().isEmpty());
}

TEST_F(MeetingAudioImportTest, ATaskRestoredAfterItsRegistrationRegistersNoSecondMeeting)
{
    // The window goes away after the server registered the meeting and before the finished task
    // left the store: the list as stored while registering is what the next start finds.
    const QString path = writeFile(QStringLiteral("g.mp3"), 1000);
    const QString storeKey = MeetingAudioUploadTaskStore::kKeyPrefix + *sessionUser;
    std::optional<QString> storedWhileRegistering;
    // Copies the stored list whenever a change shows the task registering with its completion
    // reported; a later match replaces an earlier one. The connection ends with this controller,
    // so the restored run takes no copy.
    QObject::connect(controller.get(), &MeetingAudioUploadController::changed, [&] {
        const auto tasks = controller->tasks();
        if (!tasks.isEmpty() && tasks.first().phase == MeetingAudioUploadPhase::registering
            && tasks.first().cloudCompleteDone)
            storedWhileRegistering = prefs->getString(storeKey);
    });
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(path)));
    ASSERT_TRUE(test::waitUntil([&] { return registered == 1; }));
    ASSERT_TRUE(storedWhileRegistering);
    ASSERT_EQ(serverMeetings().size(), 1);

    // Puts the finished task back as unfinished before the new controller reads the store.
    prefs->setString(storeKey, *storedWhileRegistering);
    controller = makeController();
    controller->restoreAndResumePending();
    // The callback fires again although the server adds no meeting, so registered counts finished
    // tasks, not meetings.
    ASSERT_TRUE(test::waitUntil([&] { return registered == 2; }));
    EXPECT_TRUE(controller->tasks().isEmpty()) << "the server knew the task: it is done";
    EXPECT_EQ(serverMeetings().size(), 1);
    EXPECT_EQ(requests(QStringLiteral("group/pre-allocate")), 1);

    // Another task of the same file is another meeting.
    lock.unlock(path);
    // This pick needs the unlock above, since the first import's lock outlasts its registration.
    // The new task has its own id, so the same file gives a second meeting.
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(path)));
    ASSERT_TRUE(test::waitUntil([&] { return registered == 3; }));
    EXPECT_EQ(serverMeetings().size(), 2);
}

TEST_F(MeetingAudioImportTest, CancellingAnImportAbortsItsUploadAtTheStore)
{
    // Part 2 waits at the store, so the cancel comes while the upload is open there.
    inject(Fault::Action::delay, Kind::part, 1, 0, 3000, 2);
    const QString path = writeFile(QStringLiteral("f.wav"), 12'000'000);
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(pick(path)));
    const QString id = controller->tasks().first().id;
    const QString resumeKey = MeetingAudioUploadController::stableUploadKey(id);
    // Waits until a finished part is recorded; with part 2 held back, the upload is then surely
    // begun but not complete.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto state = upload->resumeStates().load(resumeKey);
        return state && !state->parts.isEmpty();
    }, 10000));
    // Read before the cancel, which removes the state that holds the upload id.
    const QString uploadId = upload->resumeStates().load(resumeKey)->uploadId;
    ASSERT_TRUE(store().uploads.contains(uploadId));

    controller->cancel(id);
    // The abort is a request of its own and arrives after cancel() has returned, so it is waited
    // for.
    ASSERT_TRUE(test::waitUntil([&] { return store().abortedUploads.contains(uploadId); }, 10000));
    EXPECT_TRUE(store().uploads.isEmpty()) << "no upload stays open at the store";
    EXPECT_TRUE(test::waitUntil([&] { return !upload->resumeStates().load(resumeKey).has_value(); }));
    EXPECT_EQ(objectRequests(Kind::complete), 0);
    EXPECT_TRUE(controller->tasks().isEmpty());
}

TEST_F(MeetingAudioImportTest, ADuplicatePickCreatesNoTask)
{
    const QString path = writeFile(QStringLiteral("e.mp3"), 100);
    QString seenFingerprint;
    // Calls every file a duplicate, so the pick must stop here whatever the fingerprint is.
    controller->duplicateCheck = [&](const QString &fingerprint, const QString &) {
        seenFingerprint = fingerprint;
        return true;
    };
    EXPECT_TRUE(std::holds_alternative<MeetingAudioUploadPickDuplicate>(pick(path)));
    // The fingerprint starts with name and size, here "e.mp3" and 100 bytes; what follows varies
    // with the file, so only the prefix is compared.
    EXPECT_TRUE(seenFingerprint.startsWith("e.mp3:100:")) << seenFingerprint.toStdString();
    EXPECT_TRUE(controller->tasks().isEmpty());
    EXPECT_FALSE(lock.isLocked(path));
}

} // namespace
