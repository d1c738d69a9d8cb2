#include "common/app_folders.h"
#include "repository/local_data_cache.h"
#include "services/core/desktop_log_file_sink.h"
#include "tests/core/logging/log_test_support.h"

#include <QCborMap>
#include <QDir>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

namespace {

// The permission bits as the kernel reports them.
unsigned modeOf(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

// A permissive umask, as many desktops have, so nothing passes by the mask alone.
class PrivateFilesTest : public vexo::test::LogFolderFixture
{
protected:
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
    vexo::AppFolders::support();
    EXPECT_EQ(modeOf(support), 0700u);
}

TEST_F(PrivateFilesTest, CacheFoldersAndFilesAreTheOwnersAlone)
{
    QTemporaryDir root;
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
    QCoro::waitFor(sink->flush());
    ASSERT_FALSE(sink->currentFilePath().isEmpty());
    EXPECT_EQ(modeOf(supportLogs()), 0700u);
    EXPECT_EQ(modeOf(sink->currentFilePath()), 0600u);
}
