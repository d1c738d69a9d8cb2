#include "common/preference_store.h"
#include "services/upload/upload_multipart_state.h"

#include <QTemporaryDir>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace vexo;

TEST(UploadMultipartState, RoundTripsWithTheFileItBelongsTo)
{
    const OssMultipartPersistedState state{"U1", "k/a.mp3", 5'242'880, {{1, "\"A\""}, {2, "\"B\""}}, 12'000'000, 1'700'000'000'123};
    const auto back = OssMultipartPersistedState::fromJsonText(state.toJsonText());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);
    EXPECT_TRUE(back->matchesFile(12'000'000, 1'700'000'000'123));
    EXPECT_FALSE(back->matchesFile(12'000'000, 1'700'000'000'124));
    EXPECT_FALSE(back->matchesFile(12'000'001, 1'700'000'000'123));
}

TEST(UploadMultipartState, ReadingIsTolerantButRefusesUnusableStates)
{
    const auto parts = OssMultipartPersistedState::fromJsonText(
        R"({"uploadId":"U","objectKey":"k","partSize":"5242880","parts":[{"n":"2","e":"B"},{"n":1,"e":"A"},
            {"n":3,"e":""},{"n":0,"e":"Z"},{"e":"Y"},7,{"n":2.5,"e":"R"}]})");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->partSize, 5'242'880);
    EXPECT_EQ(parts->parts, (QList<OssMultipartPart>{{1, "A"}, {2, "B"}}));
    // An older state without the file's size and time never matches a real file.
    EXPECT_FALSE(parts->matchesFile(12'000'000, 1'700'000'000'000));

    for (const char *bad : {R"({"objectKey":"k","partSize":5242880})", R"({"uploadId":"U","partSize":5242880})",
                            R"({"uploadId":"U","objectKey":"k","partSize":0})", R"({"uploadId":"U","objectKey":"k","partSize":"x"})",
                            "[]", "", "not json"})
        EXPECT_FALSE(OssMultipartPersistedState::fromJsonText(bad)) << bad;
}

TEST(UploadMultipartState, StoreKeepsOneStatePerTrimmedKey)
{
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    UploadMultipartStateStore store(prefs);
    const OssMultipartPersistedState state{"U1", "k", 5'242'880, {{1, "A"}}, 10, 20};
    store.save(" meeting-audio:t1 ", state);
    EXPECT_TRUE(prefs.contains("upload_mpu_v1_meeting-audio:t1"));
    EXPECT_EQ(store.load("meeting-audio:t1"), state);

    // Another store over the same file (a new process) reads it back, once the worker thread
    // that writes it has.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000));
    PreferenceStore reopened(dir.filePath("prefs.json"));
    EXPECT_EQ(UploadMultipartStateStore(reopened).load("meeting-audio:t1"), state);

    store.save("  ", state);
    EXPECT_FALSE(store.load("  "));
    store.save("meeting-audio:t1", std::nullopt);
    EXPECT_FALSE(store.load("meeting-audio:t1"));
    EXPECT_FALSE(prefs.contains("upload_mpu_v1_meeting-audio:t1"));
}

// Dropping the state when an upload ends writes the file on the worker thread, as every part's
// save does: the caller (the window's thread, at the end of an upload) never waits for a sync to
// disk, and the file still ends without the state.
TEST(UploadMultipartState, DroppingTheStateLeavesTheDiskToTheWorkerThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    PreferenceStore prefs(path);
    UploadMultipartStateStore store(prefs);
    store.save("meeting-audio:t1", OssMultipartPersistedState{"U1", "k", 5'242'880, {{1, "A"}}, 10, 20});
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000));
    const auto onDisk = [&path] { return PreferenceStore(path).contains("upload_mpu_v1_meeting-audio:t1"); };
    ASSERT_TRUE(onDisk());

    // The worker thread is held: a write on the caller's thread shows in the file at once.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore release;
    pool->start([&release] { release.acquire(); });
    store.save("meeting-audio:t1", OssMultipartPersistedState{"U1", "k", 5'242'880, {{1, "A"}, {2, "B"}}, 10, 20});
    store.save("meeting-audio:t1", std::nullopt);
    EXPECT_FALSE(store.load("meeting-audio:t1")) << "gone in memory at once";
    EXPECT_TRUE(onDisk()) << "the caller wrote the file itself";

    release.release();
    ASSERT_TRUE(pool->waitForDone(10'000));
    pool->setMaxThreadCount(threads);
    EXPECT_FALSE(onDisk()) << "the later drop lost to the part's earlier save";
}
