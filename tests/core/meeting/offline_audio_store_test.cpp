/*
 * Checks how audio captured while offline is kept on disk for later upload. A capture buffer
 * streams each gap into a part file, and closing the gap turns that file into a segment listed in
 * the meeting's index. The store reads indexes back, repairs damaged ones from the audio files,
 * and recovers part files that no live writer owns. The tests run on real files in a temporary
 * folder with a manual clock, and cause write failures with a blocking file or a size cap.
 */
#include "mock/manual_clock.h"
#include "services/meeting/meeting_ws_protocol.h"
#include "services/meeting/offline_audio_capture_buffer.h"
#include "tests/support/file_size_cap.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace vexo {
namespace {

// Each frame is filled with its own byte value, counting up from the seed, so lost, repeated or
// reordered frames show when contents are compared. The values repeat after 256 frames.
QByteArray frames(int count, char seed = 1)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QByteArray(int(kMeetingFrameBytes), char(seed + i));
    return bytes;
}

// A file that can't be opened reads as empty, so compare with non-empty bytes when existence
// matters.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are created first. A failed assertion leaves only this helper, and the
// calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A store under a private support folder, with a clock fixed at 1,700,000,000,000 ms.
class OfflineStoreFixture : public ::testing::Test
{
protected:
    // The order of these members matters: the store uses the folder's path and the clock's
    // address, and the buffer uses the store. Destruction runs in reverse, so the buffer goes
    // first and the folder last.
    QTemporaryDir dir;
    ManualClock clock{1'700'000'000'000};
    OfflineAudioBackfillStore store{dir.path(), &clock};
    OfflineAudioCaptureBuffer buffer{store};

    // Takes the folder name, which equals the meeting id only for simple ids such as m1.
    QString indexPath(const QString &folder) const { return store.rootPath() + "/" + folder + "/index.json"; }
};

TEST_F(OfflineStoreFixture, AppendWritesNamedFileAndTwoSpaceIndex)
{
    const auto result = store.appendSegment("m1", 60'000, 180'000, frames(2));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // The file name is made of start, end and the clock's time, all in milliseconds.
    EXPECT_EQ(result.segment->localPcmPath, store.rootPath() + "/m1/pcm/60000_180000_1700000000000.pcm");
    EXPECT_EQ(readAll(result.segment->localPcmPath), frames(2));
    const QByteArray index = readAll(indexPath("m1"));
    EXPECT_TRUE(index.contains("\n  \"meetingId\": \"m1\"")) << index.toStdString();
    const auto cache = store.load("m1");
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->segments.size(), 1);
    EXPECT_EQ(cache->segments[0], *result.segment);
}

TEST_F(OfflineStoreFixture, IndexIsReplacedWholeWithNoTemporaryLeft)
{
    ASSERT_TRUE(store.appendSegment("m1", 0, 320, frames(1)).ok());
    ASSERT_TRUE(store.appendSegment("m1", 320, 640, frames(1)).ok());
    // The segment to update is found by its local path, and the index is rewritten for the third
    // time here.
    store.updateSegmentOssUrl("https://oss/x", store.load("m1")->segments[0].localPcmPath, "m1");
    const QStringList entries = QDir(store.rootPath() + "/m1").entryList(QDir::Files);
    // Only files are listed, so the pcm folder does not appear; a leftover temporary file would.
    EXPECT_EQ(entries, QStringList{"index.json"});
    const auto cache = store.load("m1");
    ASSERT_EQ(cache->segments.size(), 2);
    EXPECT_EQ(cache->segments[0].fileOSSURL, QStringLiteral("https://oss/x"));
    EXPECT_FALSE(cache->segments[1].fileOSSURL);
}

// An index text and the times, in milliseconds, expected for its single segment.
struct LegacyCase
{
    const char *label;
    const char *indexJson;
    qint64 start;
    qint64 end;
};

class OfflineStoreLegacy : public OfflineStoreFixture, public ::testing::WithParamInterface<LegacyCase>
{
};

// Without a format mark, 100 to 160 is taken as seconds and multiplied by 1,000, while 0 to 60,000
// is left as milliseconds. With format 2 no scaling takes place, so a gap of 60 ms stays 60 ms.
TEST_P(OfflineStoreLegacy, SecondsOnlyInUnmarkedIndexes)
{
    writeFile(indexPath("m1"), GetParam().indexJson);
    const auto cache = store.load("m1");
    ASSERT_TRUE(cache) << GetParam().label;
    ASSERT_EQ(cache->segments.size(), 1);
    EXPECT_EQ(cache->segments[0].startTime, GetParam().start) << GetParam().label;
    EXPECT_EQ(cache->segments[0].endTime, GetParam().end) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, OfflineStoreLegacy,
    ::testing::Values(
        LegacyCase{"legacy seconds", R"({"meetingId":"m1","segments":[{"startTime":100,"endTime":160}]})", 100'000, 160'000},
        LegacyCase{"legacy minute", R"({"meetingId":"m1","segments":[{"startTime":0,"endTime":60000}]})", 0, 60'000},
        LegacyCase{"marked short gap", R"({"format":2,"meetingId":"m1","segments":[{"startTime":100,"endTime":160}]})", 100, 160}));

TEST_F(OfflineStoreFixture, ShortGapSurvivesReloadInMilliseconds)
{
    // The gap lasts only 320 ms, the kind of range that could be mistaken for seconds if the store
    // did not mark the indexes it writes.
    ASSERT_TRUE(store.appendSegment("m1", 1'000, 1'320, frames(1)).ok());
    EXPECT_EQ(store.load("m1")->segments[0].endTime, 1'320);
}

TEST_F(OfflineStoreFixture, MalformedIndexesReportNothing)
{
    // A start time given as text makes the whole index unreadable, whereas in c the entry that is
    // not an object is skipped and the good one is kept.
    writeFile(indexPath("a"), R"({"meetingId":"a","segments":[{"startTime":"1","endTime":2}]})");
    writeFile(indexPath("b"), "not json");
    writeFile(indexPath("c"), R"({"meetingId":"c","segments":[1,{"startTime":0,"endTime":320}]})");
    EXPECT_FALSE(store.load("a"));
    EXPECT_FALSE(store.load("b"));
    ASSERT_TRUE(store.load("c"));
    EXPECT_EQ(store.load("c")->segments.size(), 1);
    // The two unreadable meetings have no audio files to rebuild from, so they are left out and
    // don't stop the third from loading.
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].meetingId, QStringLiteral("c"));
}

TEST_F(OfflineStoreFixture, MeetingIdsNeverEscapeTheRoot)
{
    // An id with characters unfit for a folder becomes a tilde plus the hex of its bytes: a is 61,
    // the colon 3a, b 62, the space 20 and c 63.
    EXPECT_EQ(OfflineAudioBackfillStore::meetingFolderName("a:b c"), QStringLiteral("~613a622063"));
    for (const char *bad : {"", "  ", ".", "..", "...", "a/b", "..\\x", "../../etc"}) {
        EXPECT_FALSE(OfflineAudioBackfillStore::meetingFolderName(bad)) << bad;
        EXPECT_FALSE(store.appendSegment(bad, 0, 320, frames(1)).ok()) << bad;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pcm"));
    // Refused ids must fail before anything is created, so not even the store's root folder
    // exists.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(OfflineStoreFixture, RemoveNeverDeletesOutsideTheStore)
{
    const QString outside = dir.path() + "/precious.pcm";
    writeFile(outside, "keep");
    // The index claims a file outside the store as its own segment.
    writeFile(indexPath("m1"),
              QStringLiteral(R"({"format":2,"meetingId":"m1","segments":[{"startTime":0,"endTime":320,"localPcmPath":"%1"}]})")
                  .arg(outside)
                  .toUtf8());
    // The entry is forgotten, and with no segments left the meeting's folder goes, but the outside
    // file is not touched.
    store.removeSegments({outside}, "m1");
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(store.rootPath() + "/m1"));
}

TEST_F(OfflineStoreFixture, RemovingEveryPathDropsTheFolderOtherPathsKeepIt)
{
    const auto a = store.appendSegment("m1", 0, 320, frames(1));
    const auto b = store.appendSegment("m1", 320, 640, frames(1));
    // A path that the index does not list changes nothing.
    store.removeSegments({"/not/stored"}, "m1");
    EXPECT_EQ(store.load("m1")->segments.size(), 2);
    store.removeSegments({a.segment->localPcmPath}, "m1");
    EXPECT_FALSE(QFileInfo::exists(a.segment->localPcmPath));
    EXPECT_EQ(store.load("m1")->segments.size(), 1);
    // Removing the last segment takes the index and the folder with it.
    store.removeSegments({b.segment->localPcmPath}, "m1");
    EXPECT_FALSE(QFileInfo::exists(store.rootPath() + "/m1"));
}

TEST_F(OfflineStoreFixture, GapStreamsToDiskWhileOpen)
{
    // Bytes go to the part file as they arrive, so none remain in memory. The part file is named
    // by meeting and start time and is gone once the gap is closed.
    buffer.begin(10'000, "m1");
    buffer.addPcm(frames(3));
    EXPECT_EQ(buffer.bytesInMemory(), 0);
    EXPECT_EQ(readAll(*store.partFilePath("m1", 10'000)), frames(3));
    // Without trimming, the end argument of 0 is not used: three frames of 320 ms after 10,000
    // give 10,960.
    const auto result = buffer.finish(0, "m1");
    ASSERT_TRUE(result.segment);
    EXPECT_EQ(result.segment->startTime, 10'000);
    EXPECT_EQ(result.segment->endTime, 10'960);
    EXPECT_EQ(readAll(result.segment->localPcmPath), frames(3));
    EXPECT_FALSE(QFileInfo::exists(*store.partFilePath("m1", 10'000)));
}

// One closing of a gap. endArg limits the result only when trim is set; otherwise the end follows
// from the number of frames.
struct FinishCase
{
    const char *label;
    qint64 start;
    int frameCount;
    qint64 endArg;
    bool trim;
    qint64 expectEnd; // -1: nothing stored
    qint64 expectBytes;
};

class OfflineBufferFinish : public OfflineStoreFixture, public ::testing::WithParamInterface<FinishCase>
{
};

TEST_P(OfflineBufferFinish, EndAndBytes)
{
    const FinishCase &c = GetParam();
    buffer.begin(c.start, "m1");
    buffer.addPcm(frames(c.frameCount));
    // The case with no frames feeds half a frame instead, because a gap without one whole frame
    // must store nothing.
    if (c.frameCount == 0)
        buffer.addPcm(QByteArray(int(kMeetingFrameBytes / 2), 'h'));
    const auto result = buffer.finish(c.endArg, "m1", c.trim);
    if (c.expectEnd < 0) {
        EXPECT_FALSE(result.segment) << c.label;
        return;
    }
    ASSERT_TRUE(result.segment) << c.label;
    EXPECT_EQ(result.segment->endTime, c.expectEnd) << c.label;
    EXPECT_EQ(QFileInfo(result.segment->localPcmPath).size(), c.expectBytes) << c.label;
}

// Untrimmed, 200 frames of 320 ms after 10,000 end at 74,000 whatever the argument says. Trimmed
// to 65,000, 203 whole frames fit (203 × 320 = 64,960), and 59,999 leaves room for 187, ending at
// 59,840. A limit of 5,000 would allow 15 frames, but only three were captured, so the end is 960.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineBufferFinish,
    ::testing::Values(FinishCase{"whole frames rule", 10'000, 200, 999'999, false, 74'000, 200 * kMeetingFrameBytes},
                      FinishCase{"trimmed to end", 0, 250, 65'000, true, 64'960, 203 * kMeetingFrameBytes},
                      FinishCase{"short gap kept", 0, 1, 0, false, 320, kMeetingFrameBytes},
                      FinishCase{"59999 ms kept", 0, 188, 59'999, true, 59'840, 187 * kMeetingFrameBytes},
                      FinishCase{"end before start", 5'000, 3, 1'000, true, -1, 0},
                      FinishCase{"trim past the captured frames", 0, 3, 5'000, true, 960, 3 * kMeetingFrameBytes},
                      FinishCase{"half frame left out", 0, 0, 320, false, -1, 0}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so other characters are
        // replaced.
        std::string name = info.param.label;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(OfflineStoreFixture, FramesOutsideAGapAreIgnored)
{
    // Audio that arrives before begin or after finish is dropped, not saved up for the next gap.
    buffer.addPcm(frames(1));
    EXPECT_FALSE(buffer.finish(1'000, "m1").segment);
    buffer.begin(0, "m1");
    buffer.addPcm(frames(1));
    ASSERT_TRUE(buffer.finish(320, "m1").segment);
    buffer.addPcm(frames(1));
    EXPECT_EQ(buffer.byteCount(), 0);
}

TEST_F(OfflineStoreFixture, FailedWriteKeepsBytesAndRetries)
{
    // A plain file where the meeting folder belongs makes every write fail.
    writeFile(store.rootPath() + "/m1", "blocker");
    buffer.begin(0, "m1");
    buffer.addPcm(frames(2));
    // Nothing could be written, so both frames stay in memory.
    EXPECT_EQ(buffer.bytesInMemory(), 2 * kMeetingFrameBytes);
    const auto result = buffer.finish(640, "m1");
    EXPECT_FALSE(result.segment);
    EXPECT_TRUE(result.pendingWrite);
    // The gap counts as closed although it isn't stored; it waits as a pending write, and the
    // buffer can take a new gap.
    EXPECT_FALSE(buffer.isOpen());
    EXPECT_EQ(buffer.pendingWriteCount(), 1);
    // The return value is the number of gaps still waiting, not the number written, so 1 here
    // means that the retry failed.
    EXPECT_EQ(buffer.retryPendingWrites(), 1);

    // With the blocking file gone the folder can be created, and the retry stores the bytes held
    // in memory.
    QFile::remove(store.rootPath() + "/m1");
    EXPECT_EQ(buffer.retryPendingWrites(), 0);
    const auto cache = store.load("m1");
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->segments.size(), 1);
    EXPECT_EQ(readAll(cache->segments[0].localPcmPath), frames(2));
}

TEST_F(OfflineStoreFixture, PartFileLeftByACrashIsRecovered)
{
    // An index naming the meeting plus a part file with one and a half frames, no live writer.
    writeFile(indexPath("m1"), R"({"format":2,"meetingId":"m1","segments":[]})");
    // The index has no segments, so the start can only come from the part file's path. The 100
    // extra bytes are no whole frame and are cut off, leaving 64,000 plus 320.
    writeFile(*store.partFilePath("m1", 64'000), frames(1) + QByteArray(100, 'x'));
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 1);
    ASSERT_EQ(all[0].segments.size(), 1);
    EXPECT_EQ(all[0].segments[0].startTime, 64'000);
    EXPECT_EQ(all[0].segments[0].endTime, 64'320);
    EXPECT_EQ(readAll(all[0].segments[0].localPcmPath), frames(1));
}

TEST_F(OfflineStoreFixture, GapOfAPageThatDiedIsRecoveredByTheNextLoad)
{
    {
        // The buffer is destroyed without finish. Its part file must remain, and it must no longer
        // count as live, or the load below would skip it.
        OfflineAudioCaptureBuffer dying(store);
        dying.begin(3'200, "m2");
        dying.addPcm(frames(4));
    }
    // A second store over the same folder stands for the next start. It finds the meeting although
    // no index was written for it.
    OfflineAudioBackfillStore later(dir.path(), &clock);
    const auto all = later.loadAll();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].meetingId, QStringLiteral("m2"));
    ASSERT_EQ(all[0].segments.size(), 1);
    EXPECT_EQ(all[0].segments[0].startTime, 3'200);
    EXPECT_EQ(all[0].segments[0].endTime, 3'200 + 4 * kMeetingFrameMs);
    EXPECT_EQ(readAll(all[0].segments[0].localPcmPath), frames(4));
}

TEST_F(OfflineStoreFixture, OpenGapOfALiveWriterIsNotRecovered)
{
    buffer.begin(0, "m1");
    buffer.addPcm(frames(2));
    // The part file is still being written; recovering it now would store the gap a first time
    // before finish stores it again.
    EXPECT_TRUE(store.loadAll().isEmpty());
    const auto result = buffer.finish(640, "m1");
    ASSERT_TRUE(result.segment);
    EXPECT_EQ(store.loadAll().size(), 1);
}

TEST_F(OfflineStoreFixture, DumpAndDeleteTolerateMissingMeetings)
{
    // Blank and unknown ids must simply return; the first three calls have no result to check
    // beyond that.
    store.debugDumpPendingForMeeting("");
    store.debugDumpPendingForMeeting("none");
    store.deleteMeeting("none");
    ASSERT_TRUE(store.appendSegment("m1", 0, 320, frames(1)).ok());
    store.debugDumpPendingForMeeting("m1");
    store.deleteMeeting("m1");
    EXPECT_FALSE(store.load("m1"));
}

using test::FileSizeCap;

TEST_F(OfflineStoreFixture, GapClosedOnAFullDiskIsStoredWholeAndUnshiftedLater)
{
    const QByteArray source = frames(6);
    buffer.begin(0, "m1");
    // The limit falls 100 bytes into the third frame, so the part file ends in the middle of a
    // frame.
    FileSizeCap full(2 * kMeetingFrameBytes + 100);
    for (int i = 0; i < 6; ++i)
        buffer.addPcm(source.mid(i * kMeetingFrameBytes, kMeetingFrameBytes));
    // Whatever did not fit on disk is held in memory, so the file and the memory together still
    // make up the whole gap.
    EXPECT_EQ(buffer.bytesInMemory(), source.size() - (2 * kMeetingFrameBytes + 100));
    const auto closed = buffer.finish(1'920, "m1");
    EXPECT_FALSE(closed.segment) << "a gap missing bytes was stored";
    EXPECT_TRUE(closed.pendingWrite);
    // While the limit holds, a retry must leave the gap pending rather than store a shortened one.
    EXPECT_EQ(buffer.retryPendingWrites(), 1);

    full.lift();
    EXPECT_EQ(buffer.retryPendingWrites(), 0);
    const auto cache = store.load("m1");
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->segments.size(), 1);
    EXPECT_EQ(cache->segments[0].startTime, 0);
    EXPECT_EQ(cache->segments[0].endTime, 1'920);
    // The held bytes must follow exactly where the file stopped. Writing them at a frame boundary
    // or repeating the partial frame would shift everything after byte 2 frames + 100.
    EXPECT_TRUE(readAll(cache->segments[0].localPcmPath) == source);
    EXPECT_EQ(buffer.bytesInMemory(), 0);
}

TEST_F(OfflineStoreFixture, GapWrittenInOneCallOnAFullDiskIsNotListed)
{
    {
        // The cap leaves room for one of three frames and ends with this block, so the later
        // append can succeed.
        FileSizeCap full(kMeetingFrameBytes);
        EXPECT_FALSE(store.appendSegment("m1", 0, 960, frames(3)).ok());
    }
    const auto cache = store.load("m1");
    // Either no index exists or it lists nothing; both are acceptable after the failure.
    EXPECT_TRUE(!cache || cache->segments.isEmpty());
    ASSERT_TRUE(store.appendSegment("m1", 0, 960, frames(3)).ok());
    EXPECT_EQ(store.load("m1")->segments.size(), 1);
    // Just one file means that the failed attempt left no partial audio behind.
    EXPECT_EQ(QDir(store.rootPath() + "/m1/pcm").entryList(QDir::Files).size(), 1);
}

TEST_F(OfflineStoreFixture, UnreadableIndexIsRebuiltFromTheGapFilesAndKeptAside)
{
    const auto first = store.appendSegment("m1", 0, 960, frames(3));
    // The time is part of the file name, so moving the clock gives each segment its own stamp.
    clock.advanceBy(1);
    const auto second = store.appendSegment("m1", 60'000, 60'640, frames(2));
    ASSERT_TRUE(first.ok() && second.ok());
    // The JSON breaks off in the middle of a key, as after an interrupted write.
    writeFile(indexPath("m1"), "{\"meetingId\": \"m1\", \"segm");
    clock.advanceBy(1);
    // Appending must not start a fresh index over the damaged one, or the two earlier gaps would
    // vanish from the list.
    ASSERT_TRUE(store.appendSegment("m1", 120'000, 120'320, frames(1)).ok());

    const auto cache = store.load("m1");
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->segments.size(), 3);
    // The rebuilt entries equal the originals in full, times and path included. The file names
    // carry the start and end needed for that.
    EXPECT_EQ(cache->segments[0], *first.segment);
    EXPECT_EQ(cache->segments[1], *second.segment);
    EXPECT_EQ(cache->segments[2].startTime, 120'000);
    const QStringList copies = QDir(store.rootPath() + "/m1").entryList({"index.json.bad-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // The damaged text is set aside byte for byte before the new index takes its place.
    EXPECT_EQ(readAll(store.rootPath() + "/m1/" + copies[0]), QByteArray("{\"meetingId\": \"m1\", \"segm"));
}

TEST_F(OfflineStoreFixture, LoadingAnUnreadableIndexKeepsItsGapsAndRecoversPartFiles)
{
    ASSERT_TRUE(store.appendSegment("m1", 0, 960, frames(3)).ok());
    // This index is valid JSON, but the start time is text, so it counts as unreadable just like a
    // broken one.
    writeFile(indexPath("m1"), R"({"meetingId":"m1","segments":[{"startTime":"0"}]})");
    writeFile(*store.partFilePath("m1", 64'000), frames(2));
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].meetingId, QStringLiteral("m1"));
    // One segment comes back from the finished audio file and the other from the part file, whose
    // two frames end at 64,640.
    ASSERT_EQ(all[0].segments.size(), 2);
    EXPECT_EQ(all[0].segments[0].endTime, 960);
    EXPECT_EQ(all[0].segments[1].startTime, 64'000);
    EXPECT_EQ(all[0].segments[1].endTime, 64'640);
}

TEST_F(OfflineStoreFixture, DistinctMeetingIdsNeverShareAFolder)
{
    const QStringList ids{"a:b", "a_b", "a b", "a/b"};
    QSet<QString> folders;
    for (const QString &id : ids) {
        // Refused ids have no folder name and so add nothing to the set.
        if (const auto name = OfflineAudioBackfillStore::meetingFolderName(id))
            folders.insert(*name);
    }
    EXPECT_EQ(folders.size(), 3); // "a/b" is refused, the rest differ

    // Different seeds and lengths make the two recordings distinguishable, so a mix-up of folders
    // would show in the bytes.
    ASSERT_TRUE(store.appendSegment("a:b", 0, 320, frames(1, 10)).ok());
    ASSERT_TRUE(store.appendSegment("a_b", 0, 640, frames(2, 20)).ok());
    const auto colon = store.load("a:b");
    const auto underscore = store.load("a_b");
    ASSERT_TRUE(colon && underscore);
    ASSERT_EQ(colon->segments.size(), 1);
    ASSERT_EQ(underscore->segments.size(), 1);
    EXPECT_EQ(colon->meetingId, QStringLiteral("a:b"));
    EXPECT_EQ(readAll(colon->segments[0].localPcmPath), frames(1, 10));
    EXPECT_EQ(readAll(underscore->segments[0].localPcmPath), frames(2, 20));
    EXPECT_EQ(store.loadAll().size(), 2);
    store.deleteMeeting("a_b");
    // Deleting one meeting must leave the similarly named one alone.
    EXPECT_TRUE(store.load("a:b"));
}

TEST_F(OfflineStoreFixture, FolderOfAnOlderBuildIsStillReadAndNotShared)
{
    // Older builds filed "x:y" under "x_y".
    const QString legacyPcm = store.rootPath() + "/x_y/pcm/0_320_1.pcm";
    writeFile(legacyPcm, frames(1));
    writeFile(indexPath("x_y"), QStringLiteral(R"({"format":2,"meetingId":"x:y","segments":[{"startTime":0,"endTime":320,"localPcmPath":"%1"}]})")
                                    .arg(legacyPcm)
                                    .toUtf8());
    // The old folder is matched by the meeting id written in its index, not by its name.
    ASSERT_TRUE(store.load("x:y"));
    EXPECT_EQ(store.load("x:y")->segments[0].localPcmPath, legacyPcm);

    // This id's plain folder name is already taken by the other meeting, so its audio must be
    // filed apart from it.
    ASSERT_TRUE(store.appendSegment("x_y", 0, 640, frames(2)).ok());
    ASSERT_TRUE(store.appendSegment("x:y", 320, 640, frames(1)).ok());
    // The meeting keeps its old segment and gains the new one, while x_y sees only its own.
    EXPECT_EQ(store.load("x:y")->segments.size(), 2);
    ASSERT_TRUE(store.load("x_y"));
    EXPECT_EQ(store.load("x_y")->segments.size(), 1);
    EXPECT_EQ(store.load("x_y")->meetingId, QStringLiteral("x_y"));
}

TEST_F(OfflineStoreFixture, GapOpenedBeforeTheMeetingIdIsKnownGoesToDisk)
{
    // With an empty id the part file goes to a shared holding folder, so a crash at this point
    // would not cost the audio.
    buffer.begin(640, QString());
    buffer.addPcm(frames(3));
    EXPECT_EQ(buffer.bytesInMemory(), 0);
    const QString unassigned = store.rootPath() + "/~unassigned";
    const QStringList parts = QDir(unassigned).entryList({"*.part"}, QDir::Files);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(readAll(unassigned + "/" + parts[0]), frames(3));

    // The id supplied at closing decides where the segment belongs, and the part file leaves the
    // holding folder.
    const auto result = buffer.finish(1'600, "m7");
    ASSERT_TRUE(result.segment);
    EXPECT_EQ(result.segment->startTime, 640);
    EXPECT_EQ(result.segment->endTime, 1'600);
    EXPECT_EQ(readAll(result.segment->localPcmPath), frames(3));
    EXPECT_TRUE(QDir(unassigned).entryList({"*.part"}, QDir::Files).isEmpty());
    EXPECT_EQ(store.load("m7")->segments.size(), 1);
}

TEST_F(OfflineStoreFixture, GapClosedWithoutAMeetingIdWaitsForIt)
{
    buffer.begin(0, QString());
    buffer.addPcm(frames(2));
    // Without an id the gap can't be listed in an index, so it stays pending. Its bytes are
    // already on disk, which is why memory is empty.
    const auto result = buffer.finish(640, QString());
    EXPECT_FALSE(result.segment);
    EXPECT_TRUE(result.pendingWrite);
    EXPECT_EQ(buffer.bytesInMemory(), 0);
    // The id passed to the retry is given to the waiting gap, and 0 means that nothing is left to
    // write.
    EXPECT_EQ(buffer.retryPendingWrites("m8"), 0);
    const auto cache = store.load("m8");
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->segments.size(), 1);
    EXPECT_EQ(readAll(cache->segments[0].localPcmPath), frames(2));
}

} // namespace
} // namespace vexo
