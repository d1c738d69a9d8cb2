/*
 * Covers a meeting audio upload task from its JSON form, through changes made with copyWith, to
 * the per-user store that keeps unfinished tasks. fullImportTask supplies a task with all the
 * tested fields set, which serves as the reference for the round trip, the clearing and the store.
 * The current time is passed in as kImportNow, so results do not depend on the real clock. The
 * store tests also look directly at the preference keys, which makes the key format part of what
 * is checked.
 */
#include "common/preference_store.h"
#include "services/upload/meeting_audio_upload_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Stands in for "now" on loading. It differs from the createdAt in fullImportTask, so a round trip
// that lost the stored time would be noticed.
const QDateTime kImportNow = QDateTime(QDate(2026, 12, 15), QTime(8, 30), Qt::UTC);

MeetingAudioUploadTask fullImportTask()
{
    MeetingAudioUploadTask task;
    task.id = QStringLiteral("t-1");
    task.fileName = QStringLiteral("周会.m4a");
    task.filePath = QStringLiteral("/home/u/周会.m4a");
    // The 250 ms are there on purpose: a JSON form that kept whole seconds would fail the round
    // trip.
    task.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0, 250), Qt::UTC);
    task.fingerprint = QStringLiteral("周会.m4a:10:20");
    task.progress = 0.5;
    task.phase = MeetingAudioUploadPhase::registering;
    task.errorMessage = QStringLiteral("上传失败");
    task.ossRef = QStringLiteral("https://b.example/k");
    task.groupId = QStringLiteral("g-1");
    task.cloudFileId = QStringLiteral("f-1");
    task.cloudExist = true;
    task.cloudCompleteDone = true;
    return task;
}

TEST(MeetingAudioUploadTask, RoundTripsThroughItsJsonAndLeavesEmptyFieldsOut)
{
    const MeetingAudioUploadTask full = fullImportTask();
    EXPECT_EQ(MeetingAudioUploadTask::fromJson(full.toJson(), kImportNow), full);

    MeetingAudioUploadTask bare;
    bare.id = QStringLiteral("t-2");
    bare.createdAt = kImportNow;
    const QJsonObject json = bare.toJson();
    // Optional fields are left out of the JSON when empty or false, rather than written as null,
    // "" or false.
    for (const char *absent : {"fileName", "errorMessage", "ossRef", "groupId", "cloudFileId", "cloudExist", "cloudCompleteDone"})
        EXPECT_FALSE(json.contains(QLatin1StringView(absent))) << absent;
    EXPECT_EQ(json.value("phase").toString(), "uploading");
    // The time is written in UTC with milliseconds even when they are zero.
    EXPECT_EQ(json.value("createdAt").toString(), "2026-12-15T08:30:00.000Z");
}

// Bad values fall back one by one and do not reject the task: the unknown phase "paused" becomes
// uploading, a progress or cloudExist given as text becomes 0.0 or false, and a missing or
// unreadable createdAt becomes the time passed in. The whole number 1 is accepted as progress 1.0.
TEST(MeetingAudioUploadTask, ReadsLooselyWrittenTasks)
{
    struct Case
    {
        const char *json;
        MeetingAudioUploadPhase phase;
        double progress;
        bool cloudExist;
        bool createdIsNow;
    };
    const Case cases[] = {
        {R"({"id":"a","phase":"failed","progress":0.25,"createdAt":"2026-01-02T03:04:05Z"})", MeetingAudioUploadPhase::failed, 0.25, false, false},
        {R"({"id":"a","phase":"paused"})", MeetingAudioUploadPhase::uploading, 0.0, false, true},
        {R"({"id":"a","progress":"0.5","cloudExist":"true","createdAt":"yesterday"})", MeetingAudioUploadPhase::uploading, 0.0, false, true},
        {R"({"id":"a","progress":1,"cloudExist":true})", MeetingAudioUploadPhase::uploading, 1.0, true, true},
    };
    for (const Case &c : cases) {
        const MeetingAudioUploadTask task =
            MeetingAudioUploadTask::fromJson(QJsonDocument::fromJson(c.json).object(), kImportNow);
        EXPECT_EQ(task.phase, c.phase) << c.json;
        EXPECT_DOUBLE_EQ(task.progress, c.progress) << c.json;
        EXPECT_EQ(task.cloudExist, c.cloudExist) << c.json;
        // The first case has a readable date in January, so it must differ from kImportNow; the
        // other three must equal it.
        EXPECT_EQ(task.createdAt == kImportNow, c.createdIsNow) << c.json;
        EXPECT_TRUE(task.fileName.isEmpty());
    }
}

// Values and their clear flags are set together here, and the flag has to win whichever is applied
// first. clearCloudFields covers groupId, cloudFileId, cloudExist and cloudCompleteDone at once.
TEST(MeetingAudioUploadTask, ClearFlagsWinOverValuesGivenBesideThem)
{
    MeetingAudioUploadTaskChange change;
    change.errorMessage = QStringLiteral("new");
    change.clearError = true;
    change.ossRef = QStringLiteral("https://other");
    change.clearOssRef = true;
    change.groupId = QStringLiteral("g-9");
    change.cloudExist = true;
    change.clearCloudFields = true;
    change.phase = MeetingAudioUploadPhase::uploading;
    const MeetingAudioUploadTask next = fullImportTask().copyWith(change);
    EXPECT_FALSE(next.errorMessage);
    EXPECT_FALSE(next.ossRef);
    EXPECT_FALSE(next.groupId);
    EXPECT_FALSE(next.cloudFileId);
    EXPECT_FALSE(next.cloudExist);
    EXPECT_FALSE(next.cloudCompleteDone);
    EXPECT_EQ(next.phase, MeetingAudioUploadPhase::uploading);
    // A field not mentioned in the change keeps its value.
    EXPECT_EQ(next.fileName, fullImportTask().fileName);
}

// Gives each test its own preference file in a temporary folder. The member order matters: prefs
// takes its path from dir, and store is built on prefs, so they must be constructed in this order
// and destroyed in reverse.
class MeetingAudioUploadStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    MeetingAudioUploadTaskStore store{prefs};
};

TEST_F(MeetingAudioUploadStoreTest, KeepsEachUsersUnfinishedTasks)
{
    MeetingAudioUploadTask done = fullImportTask();
    done.id = QStringLiteral("t-done");
    done.phase = MeetingAudioUploadPhase::done;
    // The user id is trimmed before it becomes part of the key: " u-1 " is saved under the key
    // ending in "u-1" and loaded back with the plain id. Of the two tasks, the one in phase done
    // does not come back.
    store.save(QStringLiteral(" u-1 "), {fullImportTask(), done});
    ASSERT_TRUE(prefs.contains("meeting_audio_upload_v1_u-1"));
    const QList<MeetingAudioUploadTask> loaded = store.load(QStringLiteral("u-1"), kImportNow);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first(), fullImportTask());
    EXPECT_TRUE(store.load(QStringLiteral("u-2"), kImportNow).isEmpty());

    // Saving an empty list removes the key instead of storing "[]".
    store.save(QStringLiteral("u-1"), {});
    EXPECT_FALSE(prefs.contains("meeting_audio_upload_v1_u-1"));
    // A blank user id stores nothing. The previous save already removed the u-1 key, so no key at
    // all may be left.
    store.save(QStringLiteral("  "), {fullImportTask()});
    EXPECT_TRUE(prefs.keys().isEmpty());
}

TEST_F(MeetingAudioUploadStoreTest, UnreadableOrFinishedStoresLoadEmpty)
{
    // In turn: empty text, invalid JSON, an object where an array is expected, entries that are
    // not objects, and a finished task. The last shows that load itself drops done tasks, even if
    // they reached the store.
    const char *stored[] = {"", "not json", R"({"id":"a"})", R"([1,"x",null])", R"([{"id":"a","phase":"done"}])"};
    for (const char *text : stored) {
        prefs.setString(QStringLiteral("meeting_audio_upload_v1_u-1"), QString::fromUtf8(text));
        EXPECT_TRUE(store.load(QStringLiteral("u-1"), kImportNow).isEmpty()) << text;
    }
    // A bad entry costs just itself: 7 is skipped and the object after it is kept. An id alone is
    // enough, since a missing phase reads as uploading.
    prefs.setString(QStringLiteral("meeting_audio_upload_v1_u-1"), QStringLiteral(R"([7,{"id":"kept"}])"));
    const QList<MeetingAudioUploadTask> loaded = store.load(QStringLiteral("u-1"), kImportNow);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().id, "kept");
}

} // namespace
