/*
 * Exercises a preference store that keeps its values in memory and in a JSON file, with several
 * stores opened on one path to stand for separate windows or a restart. Plain setters report
 * whether the write worked, while the "soon" calls change memory at once and leave the file to the
 * global thread pool. Tests of those calls therefore wait for the pool before they reopen the
 * file. The changed signal is counted to show which calls report a key.
 */
#include "common/preference_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using vexo::PreferenceStore;

class PreferenceStoreTest : public ::testing::Test
{
protected:
    // Google Test builds a new fixture for each test, so every test starts with an empty folder
    // that is deleted with the fixture.
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("prefs.json")); }
};

TEST_F(PreferenceStoreTest, ValuesSurviveReopenWithTheirTypes)
{
    {
        // The inner scope destroys this store before the next one opens, so the values read below
        // can only come from the file.
        PreferenceStore store(path());
        EXPECT_TRUE(store.setString("vexo.desktop.userId", "u1"));
        EXPECT_TRUE(store.setBool("vexo.flag", true));
        EXPECT_TRUE(store.setInt("vexo.count", 42));
        // This is 2^53 + 1, the first whole number a double cannot hold; passing through a double
        // would turn it into 9007199254740992.
        EXPECT_TRUE(store.setInt("vexo.big", 9007199254740993LL));
        EXPECT_TRUE(store.setDouble("vexo.ratio", 0.5));
        EXPECT_TRUE(store.setStringList("vexo.list", {"a", "b"}));
    }
    PreferenceStore store(path());
    EXPECT_EQ(store.getString("vexo.desktop.userId"), QString("u1"));
    EXPECT_EQ(store.getBool("vexo.flag"), true);
    EXPECT_EQ(store.getInt("vexo.count"), 42);
    EXPECT_EQ(store.getInt("vexo.big"), 9007199254740993LL);
    EXPECT_EQ(store.getDouble("vexo.ratio"), 0.5);
    EXPECT_EQ(store.getStringList("vexo.list"), QStringList({"a", "b"}));
    // Wrong-typed reads give none rather than a coerced value.
    EXPECT_FALSE(store.getInt("vexo.ratio").has_value());
    EXPECT_FALSE(store.getString("vexo.count").has_value());
    EXPECT_FALSE(store.getBool("missing").has_value());
}

TEST_F(PreferenceStoreTest, ReloadSeesAnotherWindowsWriteAndSignalsIt)
{
    PreferenceStore main(path());
    PreferenceStore meeting(path());
    QSignalSpy spy(&meeting, &PreferenceStore::changed);
    main.setString("vexo.desktop.quarnLocale", "en_US");
    // A store doesn't notice another store's write by itself; its memory keeps the old content
    // until reload().
    EXPECT_FALSE(meeting.getString("vexo.desktop.quarnLocale").has_value());
    EXPECT_TRUE(meeting.reload());
    EXPECT_EQ(meeting.getString("vexo.desktop.quarnLocale"), QString("en_US"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString("vexo.desktop.quarnLocale"));
    main.remove("vexo.desktop.quarnLocale");
    // A key that has vanished from the file counts as a change too, so reload() answers true and
    // drops it from memory.
    EXPECT_TRUE(meeting.reload());
    EXPECT_FALSE(meeting.contains("vexo.desktop.quarnLocale"));
}

TEST_F(PreferenceStoreTest, CorruptFileReadsEmptyAndIsReplacedOnWrite)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    PreferenceStore store(path());
    EXPECT_TRUE(store.keys().isEmpty());
    // The file still can't be parsed and the store is already empty, so there is nothing new to
    // report.
    EXPECT_FALSE(store.reload());
    EXPECT_TRUE(store.setString("k", "v"));
    PreferenceStore again(path());
    EXPECT_EQ(again.getString("k"), QString("v"));
}

// Writes from the worker thread land in the file, and however they interleave with the caller's
// own writes, the file ends as the store's last content: an older content never comes back.
TEST_F(PreferenceStoreTest, WritesSoonReachTheFileAndNeverBringBackAnOlderOne)
{
    {
        PreferenceStore store(path());
        QSignalSpy spy(&store, &PreferenceStore::changed);
        for (int round = 0; round < 200; ++round) {
            store.setValueSoon("vexo.progress", round);
            EXPECT_EQ(store.getInt("vexo.progress"), round) << "in memory at once";
            // True for rounds 49, 99, 149 and 199, which puts four direct writes among the 200
            // queued ones and gives the 204 signals expected below.
            if (round % 50 == 49) {
                ASSERT_TRUE(store.setInt("vexo.checkpoint", round));
            }
        }
        EXPECT_EQ(spy.count(), 204);
        // Without this wait the file could be reopened while queued writes are still pending.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000));
    }
    const PreferenceStore reopened(path());
    EXPECT_EQ(reopened.getInt("vexo.progress"), 199);
    EXPECT_EQ(reopened.getInt("vexo.checkpoint"), 199);
}

// A key dropped soon is gone in memory at once, reported once, and gone from the file once the
// worker thread wrote it, in order with the writes soon before and after it.
TEST_F(PreferenceStoreTest, RemovalsSoonReachTheFileInOrder)
{
    {
        PreferenceStore store(path());
        QSignalSpy spy(&store, &PreferenceStore::changed);
        store.setValueSoon("vexo.gone", 1);
        store.setValueSoon("vexo.back", 1);
        store.removeSoon("vexo.gone");
        store.removeSoon("vexo.back");
        store.removeSoon("vexo.never");
        // Set, removed and set again: if the worker applied the removal last, the key would be
        // missing after the reopen.
        store.setValueSoon("vexo.back", 2);
        EXPECT_FALSE(store.contains("vexo.gone"));
        EXPECT_EQ(store.getInt("vexo.back"), 2);
        // Three sets and two removals of present keys make five signals.
        EXPECT_EQ(spy.count(), 5) << "a key that was never there is not reported";
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000));
    }
    const PreferenceStore reopened(path());
    EXPECT_FALSE(reopened.contains("vexo.gone"));
    EXPECT_EQ(reopened.getInt("vexo.back"), 2);
}
