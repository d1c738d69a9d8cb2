/*
 * Checks, through the mode bits the kernel reports, that folders made for the program's own data
 * come out as 0700 and the files in them as 0600. The tests cover the support folder, cached data,
 * logs, preferences, meeting audio and files saved through QSaveFile. The fixture sets the umask
 * to 022, under which a plain mkdir gives 0755 and a plain file 0644, so code that leaves the mode
 * to the defaults fails here. Most cases work below a fresh temporary folder and let the code
 * under test create what is then examined.
 */
#include "common/app_folders.h"
#include "common/preference_store.h"
#include "repository/local_data_cache.h"
#include "services/meeting/offline_audio_backfill_store.h"
#include "services/core/desktop_log_file_sink.h"
#include "tests/core/logging/log_test_support.h"

#include <QCborMap>
#include <QDir>
#include <QDirIterator>
#include <QSaveFile>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

namespace {

// The permission bits as the kernel reports them.
unsigned modeOf(const QString &path)
{
    struct stat info{};
    // A path that cannot be read gives 07777, which matches no expected mode because real results
    // are masked to 0777. A missing file thus fails the comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

// A permissive umask, as many desktops have, so nothing passes by the mask alone.
class PrivateFilesTest : public vexo::test::LogFolderFixture
{
protected:
    // The mask belongs to the whole process, so the old one is kept and put back in TearDown for
    // later tests.
    void SetUp() override { m_umask = ::umask(022); }
    void TearDown() override { ::umask(m_umask); }

private:
    mode_t m_umask = 0;
};

} // namespace

TEST_F(PrivateFilesTest, TheSupportFolderIsTheOwnersAlone)
{
    const QString support = vexo::AppFolders::support();
    ASSERT_FALSE(support.isEmpty());
    EXPECT_EQ(modeOf(support), 0700u) << support.toStdString();
    // A folder that was opened up is closed again.
    ASSERT_TRUE(QFile::setPermissions(support, QFileDevice::Permissions(0x7755)));
    // Qt's hex digits stand for owner, user, group and other, so the folder is at 0755 now. The
    // call is made for its effect on the mode, not for the path.
    vexo::AppFolders::support();
    EXPECT_EQ(modeOf(support), 0700u);
}

TEST_F(PrivateFilesTest, CacheFoldersAndFilesAreTheOwnersAlone)
{
    QTemporaryDir root;
    // The data_cache folder does not exist yet, so its mode comes from the cache and not from
    // QTemporaryDir.
    vexo::LocalDataCache cache(QDir(root.path()).filePath(QStringLiteral("data_cache")));
    ASSERT_TRUE(cache.write(QStringLiteral("u1"), QStringLiteral("messages/list_p1"), QCborMap{{QStringLiteral("n"), 1}}).ok);
    EXPECT_EQ(modeOf(cache.rootFolder()), 0700u);
    EXPECT_EQ(modeOf(cache.userFolder(QStringLiteral("u1"))), 0700u);
    EXPECT_EQ(modeOf(cache.filePath(QStringLiteral("u1"), QStringLiteral("messages/list_p1"))), 0600u);
    // Rewriting keeps it so.
    ASSERT_TRUE(cache.write(QStringLiteral("u1"), QStringLiteral("messages/list_p1"), QCborMap{{QStringLiteral("n"), 2}}).ok);
    EXPECT_EQ(modeOf(cache.filePath(QStringLiteral("u1"), QStringLiteral("messages/list_p1"))), 0600u);
}

TEST_F(PrivateFilesTest, LogFoldersAndFilesAreTheOwnersAlone)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    sink->appendLine(QStringLiteral("a line"));
    // Wait for the flush before looking at the file's path and mode.
    QCoro::waitFor(sink->flush());
    ASSERT_FALSE(sink->currentFilePath().isEmpty());
    EXPECT_EQ(modeOf(supportLogs()), 0700u);
    EXPECT_EQ(modeOf(sink->currentFilePath()), 0600u);
}

// Every folder made on the way is created private, not only the last one.
TEST_F(PrivateFilesTest, MissingParentsAreCreatedPrivateToo)
{
    QTemporaryDir root;
    const QString leaf = QDir(root.path()).filePath(QStringLiteral("a/b/c"));
    ASSERT_EQ(vexo::AppFolders::ensuredPrivate(leaf), leaf);
    for (const char *folder : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(QDir(root.path()).filePath(QString::fromUtf8(folder))), 0700u) << folder;
    // An existing folder stays usable.
    EXPECT_EQ(vexo::AppFolders::ensuredPrivate(leaf), leaf);
}

// The preferences (which hold the user id) and the meeting audio are the owner's alone, whether the
// file is new or replaces one that was left readable.
TEST_F(PrivateFilesTest, PreferencesAndMeetingAudioAreTheOwnersAlone)
{
    QTemporaryDir root;
    const QString prefsPath = QDir(root.path()).filePath(QStringLiteral("support/shared_preferences.json"));
    {
        // The inner scope destroys the store before the file is examined and, further down,
        // loosened to 0644.
        vexo::PreferenceStore prefs(prefsPath);
        ASSERT_TRUE(prefs.setString(QStringLiteral("user_id"), QStringLiteral("10001")));
    }
    EXPECT_EQ(modeOf(prefsPath), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(prefsPath).absolutePath()), 0700u);
    ASSERT_TRUE(QFile::setPermissions(prefsPath, QFileDevice::Permissions(0x6644)));
    {
        vexo::PreferenceStore prefs(prefsPath);
        // A different id than before, so there is a real change to save over the loosened file.
        ASSERT_TRUE(prefs.setString(QStringLiteral("user_id"), QStringLiteral("10002")));
    }
    EXPECT_EQ(modeOf(prefsPath), 0600u);

    vexo::OfflineAudioBackfillStore store(QDir(root.path()).filePath(QStringLiteral("support")));
    const auto appended = store.appendSegment(QStringLiteral("m1"), 0, 1000, QByteArray(3200, 'p'));
    const auto folder = store.meetingFolderPath(QStringLiteral("m1"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(modeOf(store.rootPath()), 0700u);
    EXPECT_EQ(modeOf(*folder), 0700u);
    QDirIterator files(*folder, QDir::Files, QDirIterator::Subdirectories);
    // Counted so that an empty folder cannot pass by the loop never running.
    int seen = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
        ++seen;
    }
    EXPECT_GE(seen, 2) << "the gap file and the meeting's index";
    QDirIterator folders(*folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString path = folders.next();
        EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
    }
    (void)appended;

    // A raw part file written while recording.
    const QString part = QDir(*folder).filePath(QStringLiteral("part.pcm"));
    // The file is new, and the result is the three bytes of "pcm".
    ASSERT_EQ(vexo::OfflineAudioBackfillStore::appendToFile(part, "pcm"), 3);
    EXPECT_EQ(modeOf(part), 0600u);
}

TEST_F(PrivateFilesTest, SaveFilesAreCreatedPrivate)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("meta.json"));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() renames to the final path, so the mode
    // set on opening is the one the saved file ends up with.
    ASSERT_TRUE(vexo::AppFolders::openPrivate(file));
    file.write("{}");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(modeOf(path), 0600u);
}
