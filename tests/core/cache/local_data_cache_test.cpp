/*
 * Checks a per-user, on-disk cache of payloads stored as JSON text, from the naming of folders and
 * files to a write cut short by a killed process. Tests mostly write through the cache and read
 * back through a decoder that pulls out one integer, so a wrong or stale file shows up as a wrong
 * number. Raw bytes go to disk directly where a test needs content the cache would not produce.
 * The background test holds its encoders with a shared flag, which must be raised before this
 * thread waits on the file, or be raised by another thread.
 */
#include "common/json_wire.h"
#include "providers/cache/local_data_cache_invalidation.h"
#include "repository/local_data_cache.h"

#include <QDir>
#include <QFile>
#include <QCborArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

using vexo::LocalDataCache;

namespace {

// Gives each test a fresh folder that is deleted afterwards. The order of the two members matters:
// the initializer of cache reads root.path(), and members are built in declaration order, so root
// has to come first.
class LocalDataCacheTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    LocalDataCache cache{QDir(root.path()).filePath("data_cache")};

    // Puts bytes straight at the path the cache reads for this user and key, skipping its
    // encoding. The folder is made first because QFile does not create missing parents. A failed
    // ASSERT only returns from this helper, so the calling test carries on.
    void writeRaw(const QString &userId, const QString &key, const QByteArray &bytes)
    {
        QDir().mkpath(cache.userFolder(userId));
        QFile file(cache.filePath(userId, key));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The key is tested first because toInteger yields 0 for anything that is not an integer, and
    // a missing count would then look like a real 0.
    static std::optional<int> decodeCount(const QCborMap &payload)
    {
        if (!payload.contains(QLatin1String("count")))
            return std::nullopt;
        return int(payload.value(QLatin1String("count")).toInteger());
    }
};

} // namespace

TEST_F(LocalDataCacheTest, KeysAreSanitisedIntoOneFileName)
{
    // Blank ends are trimmed before characters are replaced, and a run of replaced characters
    // gives one underscore: the six between a and b in "a//  ::b" become "a_b". Dots are kept, so
    // "../../etc/passwd" loses just its slashes.
    const struct
    {
        const char *key;
        const char *expected;
    } cases[] = {
        {"chat/messages/c-42", "chat_messages_c-42"},
        {"  meeting/detail/m 1  ", "meeting_detail_m_1"},
        {"", "_empty"},
        {"   ", "_empty"},
        {"a//  ::b", "a_b"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"日程/agenda", "_agenda"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalDataCache::sanitizeKey(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected)) << c.key;
}

TEST_F(LocalDataCacheTest, UserFoldersAreReadableAndNeverShared)
{
    // The part before the hyphen is the sanitised id. What follows it has to tell apart ids such
    // as "a/b" and "a b", which sanitise to the same text.
    const QString folder = LocalDataCache::userFolderName("team/a  b");
    EXPECT_TRUE(folder.startsWith("team_a_b-")) << folder.toStdString();
    // Ids that read the same still get their own folders.
    EXPECT_NE(LocalDataCache::userFolderName("a/b"), LocalDataCache::userFolderName("a b"));
    EXPECT_NE(LocalDataCache::userFolderName(".."), LocalDataCache::userFolderName("."));
    EXPECT_EQ(LocalDataCache::userFolderName(" u1 "), LocalDataCache::userFolderName("u1"));
    // Neither ids nor keys climb out of the cache root.
    for (const QString &id : {QStringLiteral(".."), QStringLiteral("../.."), QStringLiteral("/")}) {
        // cleanPath resolves ".." by text alone, so the path can be checked although no such file
        // exists.
        const QString path = QDir::cleanPath(cache.filePath(id, "../../../escape"));
        // The added slash keeps a sibling folder whose name merely begins like the root from
        // passing.
        EXPECT_TRUE(path.startsWith(QDir::cleanPath(cache.rootFolder()) + "/")) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::cleanPath(cache.userFolder(id)));
    }
}

TEST_F(LocalDataCacheTest, KeysThatReadTheSameKeepTheirOwnFiles)
{
    // The first four keys all sanitise to "a_b", and the empty key to "_empty", so the sanitised
    // text alone cannot keep these files apart.
    const QStringList keys{"a b", "a_b", "a/b", "a  b", "chat/messages/c 1", "chat/messages/c_1", "", "_empty"};
    // All writes come before the first read. If two keys shared a file, the later count would
    // replace the earlier one and the lower index would read back wrong.
    for (int i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(cache.write("u1", keys[i], QCborMap{{"count", i}}).ok) << keys[i].toStdString();
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(cache.read<int>("u1", keys[i], decodeCount), i) << keys[i].toStdString();
    // Trimming still names one key.
    EXPECT_EQ(cache.filePath("u1", " a b "), cache.filePath("u1", "a b"));
    EXPECT_TRUE(LocalDataCache::fileName("meeting/list_p1").startsWith("meeting_list_p1-"));
}

TEST_F(LocalDataCacheTest, FilesUnderTheEarlierNamesAreLeftUnread)
{
    ASSERT_TRUE(QDir().mkpath(cache.userFolder("u1")));
    // This is the sanitised key without the hyphen and suffix of the current names. The payload
    // itself is valid, so the empty read below comes from the name and not from the content.
    QFile earlier(QDir(cache.userFolder("u1")).filePath("meeting_list_p1.json"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(R"({"payload":{"count":9}})");
    earlier.close();
    EXPECT_FALSE(cache.read<int>("u1", "meeting/list_p1", decodeCount).has_value());
    ASSERT_TRUE(cache.write("u1", "meeting/list_p1", QCborMap{{"count", 4}}).ok);
    EXPECT_EQ(cache.read<int>("u1", "meeting/list_p1", decodeCount), 4);
}

TEST_F(LocalDataCacheTest, WritesATwoSpaceEnvelopeThatReadsBack)
{
    ASSERT_TRUE(cache.write("u1", "meeting/list_p1", QCborMap{{"count", 3}}).ok);
    QFile file(cache.filePath("u1", "meeting/list_p1"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Two spaces at the envelope level and four inside the payload pin the indentation as well as
    // the nesting.
    EXPECT_TRUE(text.contains("\n  \"fetchedAt\": \"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n    \"count\": 3"));
    // Text that fails to parse turns into an empty map here, so the checks below fail cleanly.
    const QCborMap written = vexo::json::parseWire(text).value_or(QCborValue()).toMap();
    EXPECT_TRUE(written.value(QLatin1String("fetchedAt")).toString().endsWith("Z"));
    EXPECT_TRUE(written.value(QLatin1String("fetchedAt")).toString().contains(QLatin1String(".")));
    const auto envelope = cache.readEnvelope("u1", "meeting/list_p1");
    ASSERT_TRUE(envelope.has_value());
    // Five seconds either way leaves room for a slow machine while still catching a time stored in
    // the wrong zone.
    EXPECT_LE(qAbs(envelope->fetchedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(cache.read<int>("u1", "meeting/list_p1", decodeCount), 3);
}

// Values written on a worker thread: the encode runs there, the writes of one file land in the
// order they were asked for, and a read, a write or a removal of that file (through any cache on
// the folder) waits for them instead of seeing the file before they land.
TEST_F(LocalDataCacheTest, BackgroundWritesLandInOrderBeforeTheFileIsTouchedAgain)
{
    // A second cache object on the same folder: waiting has to work per file, not per object.
    LocalDataCache other(cache.rootFolder());
    std::atomic<bool> release = false;
    std::atomic<bool> encodedOffThread = true;
    const Qt::HANDLE uiThread = QThread::currentThreadId();
    // Builds an encoder that spins until release is raised. The count is captured by value because
    // the parameter is gone once slowCount returns; the flags are captured by reference, so the
    // encoders must finish before the test does.
    const auto slowCount = [&](int count) {
        return [&, count] {
            while (!release)
                QThread::yieldCurrentThread();
            encodedOffThread = encodedOffThread && QThread::currentThreadId() != uiThread;
            return QCborMap{{"count", count}};
        };
    };
    // A write nobody waits for encodes on a worker. (One a read waits for may be taken over by the
    // waiting thread before a busy pool starts it, which costs the caller nothing more.)
    QFuture<void> alone = cache.writeInBackground("u1", "meeting/detail/m1", slowCount(0));
    release = true;
    // Polls for at most 3000 times 10 ms, about 30 seconds, so a stuck worker fails the test
    // instead of hanging it.
    for (int i = 0; i < 3000 && !alone.isFinished(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(alone.isFinished());
    EXPECT_TRUE(encodedOffThread);

    release = false;
    for (int count = 1; count <= 5; ++count)
        cache.writeInBackground("u1", "meeting/detail/m1", slowCount(count));
    QFuture<void> last = cache.writeInBackground("u1", "meeting/detail/m1", slowCount(6));
    // The encoder is still held by the flag, so a finished future here would mean the write was
    // reported done too early.
    EXPECT_FALSE(last.isFinished());
    release = true;
    // Release is already raised, so this read can wait without a deadlock. Any count from 0 to 5
    // would mean it did not wait for the whole queue.
    EXPECT_EQ(other.read<int>("u1", "meeting/detail/m1", decodeCount), 6) << "the read saw the file before the last write";
    EXPECT_TRUE(last.isFinished());

    // A write on this thread after a background one is the one left on disk.
    release = false;
    cache.writeInBackground("u1", "meeting/detail/m1", slowCount(7));
    // The write below blocks this thread, so another thread has to raise the flag. The 20 ms delay
    // gives the write time to start waiting first.
    std::thread opener([&] {
        QThread::msleep(20);
        release = true;
    });
    ASSERT_TRUE(other.write("u1", "meeting/detail/m1", QCborMap{{"count", 8}}).ok);
    opener.join();
    EXPECT_EQ(cache.read<int>("u1", "meeting/detail/m1", decodeCount), 8);

    release = false;
    cache.writeInBackground("u1", "meeting/detail/m1", slowCount(9));
    std::thread closer([&] {
        QThread::msleep(20);
        release = true;
    });
    // Removal has to wait for the pending count 9; deleting at once would let that write recreate
    // the file.
    other.remove("u1", "meeting/detail/m1");
    closer.join();
    EXPECT_FALSE(cache.read<int>("u1", "meeting/detail/m1", decodeCount).has_value()) << "a late write brought the file back";
}

TEST_F(LocalDataCacheTest, ForeignOrBrokenFilesReadAsNoCache)
{
    // A payload that is not a map reads as an empty one. The envelope survives, and decodeCount
    // then finds no count.
    writeRaw("u1", "array", R"({"fetchedAt":"2026-01-01T00:00:00.000Z","payload":[1,2]})");
    const auto arrayEnvelope = cache.readEnvelope("u1", "array");
    ASSERT_TRUE(arrayEnvelope.has_value());
    EXPECT_TRUE(arrayEnvelope->payload.isEmpty());
    EXPECT_FALSE(cache.read<int>("u1", "array", decodeCount).has_value());

    // A missing fetchedAt does not cost the payload: the count is still decoded.
    writeRaw("u1", "undated", R"({"payload":{"count":7}})");
    EXPECT_EQ(cache.read<int>("u1", "undated", decodeCount), 7);

    // Text cut off inside a key does not parse, while "[1]" below parses but is not a map. Both
    // give no envelope.
    writeRaw("u1", "partial", R"({"fetchedAt":"2026-01-01T00:00:00.000Z","payl)");
    EXPECT_FALSE(cache.readEnvelope("u1", "partial").has_value());
    writeRaw("u1", "list", "[1]");
    EXPECT_FALSE(cache.readEnvelope("u1", "list").has_value());
    EXPECT_FALSE(cache.readEnvelope("u1", "missing").has_value());

    // The "undated" file decoded to 7 above, so the empty result can only come from the exception,
    // which read must turn into no value.
    const std::function<std::optional<int>(const QCborMap &)> throwing = [](const QCborMap &) -> std::optional<int> {
        throw std::runtime_error("bad payload");
    };
    EXPECT_FALSE(cache.read<int>("u1", "undated", throwing).has_value());
}

TEST_F(LocalDataCacheTest, CrashMidWriteLeavesTheOldFileIntact)
{
    ASSERT_TRUE(cache.write("u1", "chat/conversations_p1", QCborMap{{"count", 1}}).ok);
    QFile before(cache.filePath("u1", "chat/conversations_p1"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    QCborMap big;
    big.insert(QLatin1String("count"), 2);
    // 200000 characters push the new file far past the 4096-byte limit set in the child.
    big.insert(QLatin1String("blob"), QString(200000, QLatin1Char('x')));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The kernel kills the writer once it passes 4 KiB, halfway through the new file.
        rlimit limit{4096, 4096};
        // The limit applies to the child alone, and the default action of SIGXFSZ ends the
        // process.
        setrlimit(RLIMIT_FSIZE, &limit);
        cache.write("u1", "chat/conversations_p1", big);
        // Leaves without running destructors; otherwise the child's copy of root would delete the
        // folder the parent still checks.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that got through the write would exit normally with 0, and the comparison below
    // would prove nothing about a crash.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was expected to die mid-write";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    QFile after(cache.filePath("u1", "chat/conversations_p1"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(cache.read<int>("u1", "chat/conversations_p1", decodeCount), 1);
}

TEST_F(LocalDataCacheTest, SignOutClearsOnlyThatUsersFiles)
{
    ASSERT_TRUE(cache.write("u1", "meeting/list_p1", QCborMap{{"count", 1}}).ok);
    ASSERT_TRUE(cache.write("u1", "messages/list_p1", QCborMap{{"count", 2}}).ok);
    ASSERT_TRUE(cache.write("u2", "meeting/list_p1", QCborMap{{"count", 3}}).ok);
    // The padded id must reach the same folder as "u1".
    EXPECT_TRUE(vexo::clearLocalDataCachesForUser(cache, "  u1 "));
    // The folder itself stays; only its files go.
    EXPECT_TRUE(QDir(cache.userFolder("u1")).exists());
    EXPECT_TRUE(QDir(cache.userFolder("u1")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(cache.read<int>("u2", "meeting/list_p1", decodeCount), 3);
    // An empty id touches nothing.
    EXPECT_TRUE(vexo::clearLocalDataCachesForUser(cache, "   "));
    EXPECT_EQ(cache.read<int>("u2", "meeting/list_p1", decodeCount), 3);
}
