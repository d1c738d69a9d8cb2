/*
 * Exercises the lock that stops the same recording from being uploaded twice. Entries are added
 * with a name, a path and a fingerprint, and are then found by path or fingerprint. reconcile ties
 * entries to processing meetings by title and later releases those whose meeting has left the
 * list.
 */
#include "services/upload/meeting_recording_upload_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using Lock = MeetingRecordingUploadLock;

TEST(MeetingRecordingUploadLock, BackslashAndSlashPathsAreOneEntryAndLinksResolve)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("a.mp3");
    // The temporary QFile creates an empty file and closes it at the end of the statement, so the
    // link below has a real target.
    QFile(real).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(real, dir.filePath("link.mp3")));

    Lock lock;
    lock.lock("a.mp3", "C:\\music\\a.mp3", "a.mp3:1:2");
    EXPECT_TRUE(lock.isLocked("C:/music/a.mp3"));
    lock.lock("a.mp3", real, "fp");
    EXPECT_TRUE(lock.isLocked(dir.filePath("link.mp3")));
    lock.unlock(dir.filePath("link.mp3"));
    EXPECT_FALSE(lock.isLocked(real));
    // The last two arguments change places in the text: 1700 and 42 give ":42:1700".
    EXPECT_EQ(Lock::fingerprint("a.mp3", 1700, 42), "a.mp3:42:1700");
}

TEST(MeetingRecordingUploadLock, DuplicatesByPathOrFingerprintOfTasksAndEntries)
{
    Lock lock;
    lock.lock("a.mp3", "/x/a.mp3", "a.mp3:10:20");
    const QList<Lock::Task> tasks{{"/y/b.mp3", "b.mp3:1:2"}};
    EXPECT_TRUE(lock.isDuplicate("/x/a.mp3", "other", {}));
    EXPECT_TRUE(lock.isDuplicate("/copy/a.mp3", "a.mp3:10:20", {})); // a copy elsewhere
    // Either match is enough: here the path matches a task although the fingerprint is new, and on
    // the next line the fingerprint matches although the path differs.
    EXPECT_TRUE(lock.isDuplicate("/y/b.mp3", "new", tasks));
    EXPECT_TRUE(lock.isDuplicate("/z/b.mp3", "b.mp3:1:2", tasks));
    EXPECT_FALSE(lock.isDuplicate("/z/c.mp3", "c.mp3:1:2", tasks));
    lock.bindUser(QStringLiteral("u1"));
    EXPECT_FALSE(lock.isLocked("/x/a.mp3")) << "another user drops every entry";
}

TEST(MeetingRecordingUploadLock, ReconcileBindsByTitleAndReleasesOnlyFinishedMeetings)
{
    Lock lock;
    lock.lock("Weekly Sync.mp3", "/a/Weekly Sync.mp3", "1");
    lock.lock("Weekly Sync.mp3", "/b/Weekly Sync.mp3", "2");
    lock.lock("Plan.wav", "/a/Plan.wav", "3");

    // Before the list was fetched nothing goes, even with no meetings.
    lock.reconcile({}, {}, false);
    EXPECT_TRUE(lock.isLocked("/a/Plan.wav"));

    // Two meetings share a title apart from case, and two entries share a file name, so each entry
    // must get a meeting of its own. "Pla" is just part of "Plan", and m4 is already done, so
    // Plan.wav stays unbound.
    const QList<Lock::ProcessingMeeting> processing{
        {"m1", "weekly sync", "Transcribing"}, {"m2", "Weekly Sync", "Analyzing"}, {"m3", "Pla", "Uploading"},
        {"m4", "Plan", "Done"}};
    lock.reconcile({}, processing, true);
    const auto first = lock.boundMeetingId("/a/Weekly Sync.mp3");
    const auto second = lock.boundMeetingId("/b/Weekly Sync.mp3");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(lock.boundMeetingId("/a/Plan.wav")) << "a part of the name or a finished meeting does not bind";

    // m1 finished: its entry goes; an entry that is still a task's stays.
    lock.reconcile({{"/b/Weekly Sync.mp3", "2"}}, {{"m2", "Weekly Sync", "Analyzing"}}, true);
    // Which entry got m1 is left open. If the first got m2, its meeting is still processing and it
    // stays; otherwise it goes. The second entry stays in both cases because it is listed as a
    // task.
    EXPECT_EQ(lock.isLocked("/a/Weekly Sync.mp3"), *first == "m2");
    EXPECT_TRUE(lock.isLocked("/b/Weekly Sync.mp3"));
    EXPECT_TRUE(lock.isLocked("/a/Plan.wav")) << "an unbound entry stays";
}

TEST(MeetingRecordingUploadLock, TitleMatchIgnoresFolderExtensionAndCase)
{
    EXPECT_TRUE(Lock::titleMatches("Weekly", "C:\\rec\\WEEKLY.m4a"));
    EXPECT_TRUE(Lock::titleMatches(".hidden", ".hidden"));
    EXPECT_FALSE(Lock::titleMatches("Week", "Weekly.mp3"));
    // Blank titles do not match even each other, so an entry without a usable name cannot bind to
    // an untitled meeting.
    EXPECT_FALSE(Lock::titleMatches(" ", " "));
}
