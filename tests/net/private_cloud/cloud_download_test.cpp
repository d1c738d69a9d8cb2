/*
 * Runs CloudStorageRepository::downloadToPath against a local test gateway and judges it by what
 * is left on disk and which requests the gateway saw. The fixture puts a file with known bytes at
 * the chosen path before each test, so a replaced, damaged or untouched file can be told apart.
 * Success must replace that file, while a failure or a refused link must leave the folder as it
 * was. The last test first builds the path from a title through the file name helpers, then
 * downloads to it.
 */
#include "services/private_cloud/cloud_download_names.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "tests/net/network/http_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::gateway::GatewayFault;

namespace {

// A stored cloud file as the object store serves it: real bytes, no envelope.
const QString kFilePath = QStringLiteral("/media/images/scan.png");

class CloudDownloadTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder or the old file.
        ASSERT_TRUE(dir.isValid());
        target = dir.filePath(QStringLiteral("chosen.pdf"));
        // The local QFile closes at the end of SetUp, which flushes the bytes to disk before the
        // test body reads them.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's own file");
    }

    // The marker for a file that can't be opened keeps a missing target distinct from an empty one
    // in the comparisons.
    QByteArray targetBytes() const
    {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Hidden files are listed too, so a leftover partial file shows up even if its name starts
    // with a dot.
    QStringList folderEntries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    QString target;
};

} // namespace

TEST_F(CloudDownloadTest, ACompleteDownloadReplacesTheChosenFile)
{
    CloudStorageRepository repository(http());
    EXPECT_TRUE(run(repository.downloadToPath(target, baseUrl().toString() + kFilePath)));
    EXPECT_EQ(gateway().requestsTo(kFilePath).size(), 1);
    EXPECT_TRUE(targetBytes().startsWith("\x89PNG")) << targetBytes().left(16).toStdString();
    // The chosen name stays chosen.pdf although the bytes are a PNG: only the content is replaced.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("chosen.pdf")});
}

TEST_F(CloudDownloadTest, AFailedDownloadKeepsTheChosenFileAndLeavesNoPartialFile)
{
    CloudStorageRepository repository(http());
    const GatewayFault faults[] = {
        GatewayFault{.path = kFilePath, .status = 404},
        GatewayFault{.path = kFilePath, .status = 500},
        GatewayFault{.path = kFilePath, .count = 10, .drop = true}, // outlasts the client's retries
    };
    for (const GatewayFault &fault : faults) {
        gateway().addFault(fault);
        EXPECT_FALSE(run(repository.downloadToPath(target, baseUrl().toString() + kFilePath)))
            << fault.status << fault.drop;
        EXPECT_EQ(targetBytes(), QByteArray("the user's own file")) << fault.status << fault.drop;
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("chosen.pdf")}) << fault.status << fault.drop;
    }
    // Three faults need at least one request each; the dropped connection may add retries, so the
    // count is a lower bound.
    EXPECT_GE(gateway().requestsTo(kFilePath).size(), 3);
}

TEST_F(CloudDownloadTest, ALinkThatIsNotHttpOrHttpsSendsNothingAndTouchesNothing)
{
    CloudStorageRepository repository(http());
    const QString base = baseUrl().toString();
    const QString links[] = {
        kFilePath,
        QStringLiteral("media/images/scan.png"),
        QStringLiteral("file://") + target,
        QStringLiteral("javascript:fetch('") + base + kFilePath + QStringLiteral("')"),
        QStringLiteral("ftp://") + baseUrl().authority() + kFilePath,
        QStringLiteral("quarnasst/quarn/media/images/scan.png"),
        QString(),
    };
    for (const QString &link : links) {
        EXPECT_FALSE(run(repository.downloadToPath(target, link))) << link.toStdString();
        EXPECT_EQ(targetBytes(), QByteArray("the user's own file")) << link.toStdString();
    }
    // The gateway is checked as well as the result, because a request that was sent and then
    // failed would also return false.
    EXPECT_TRUE(gateway().requestsTo(kFilePath).isEmpty());
    // Here the link is good and the target path is blank, which must also stop the download before
    // a request.
    EXPECT_FALSE(run(repository.downloadToPath(QStringLiteral("  "), base + kFilePath)));
    EXPECT_TRUE(gateway().requestsTo(kFilePath).isEmpty());
}

TEST_F(CloudDownloadTest, AHostileServerNameDownloadsInsideTheChosenFolder)
{
    CloudStorageRepository repository(http());
    const QString folder = QDir::cleanPath(dir.path());
    const QString url = baseUrl().toString() + kFilePath;
    const QString title = QStringLiteral("../../escaped.png");
    const std::optional<QString> path =
        cloudDownloadPathIn(folder, resolveCloudDownloadFileName(title, url), QStringLiteral("download"));
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(run(repository.downloadToPath(*path, url)));
    // The parent steps of the title lose their separators: "../../escaped.png" becomes the single
    // name "_._escaped.png" directly in the folder.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/_._escaped.png")));
    // These are the places the raw title could have reached, two levels and one level above the
    // folder.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("../../escaped.png"))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("../escaped.png"))));
}
