/*
 * Checks how a file is found, downloaded, cached and opened for preview. The fixture keeps one
 * service over private folders with a clock moved by hand, and a screen whose callbacks record
 * what was asked of them. Tests send a request through both and judge the outcome by the result,
 * the recorded calls, the files left in the folders and the number of requests the gateway saw.
 * Tests of the size limit first measure a real picture with that service, then build a second one
 * with a small cache of its own.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "mock/manual_clock.h"
#include "services/media/file_preview_rules.h"
#include "services/media/file_preview_service.h"
#include "tests/net/network/http_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vexo;

namespace {

// A preview service in private folders, downloading from the stand-in gateway's pictures, and a
// screen that records what the service asked of it.
class FilePreviewTest : public vexo::test::HttpManagerFixture
{
protected:
    // Made on first use and then kept, so the size limit counts only in the call that creates the
    // service; a later value is ignored.
    FilePreviewService &service(qint64 maxCacheBytes = FilePreviewService::kMaxCacheBytes)
    {
        if (!m_service) {
            FilePreviewService::Options options;
            options.folder = m_cache.path();
            options.tempFolder = m_temp.path();
            options.clock = &clock;
            options.maxCacheBytes = maxCacheBytes;
            m_service = std::make_unique<FilePreviewService>(http(), options);
        }
        return *m_service;
    }
    FilePreviewScreen screen()
    {
        FilePreviewScreen s;
        // Read at the time of the call, so a test can take the screen away after handing it over.
        s.isShown = [this] { return shown; };
        s.showProgress = [this](bool visible) { progress << visible; };
        // Path and name are taken by value, so they live in the coroutine's frame and not in the
        // caller's. The answer is false when the file cannot be opened or when a test has switched
        // reading off.
        s.openMarkdown = [this](QString path, QString name) -> QCoro::Task<bool> {
            markdownOpened << name;
            co_return QFile(path).open(QIODevice::ReadOnly) && markdownReads;
        };
        // Starts no program: it notes the path and reports that the desktop accepted it.
        s.openWithSystem = [this](QString path, QString) {
            systemOpened << path;
            return true;
        };
        s.toast = [this](QString text) { toasts << text; };
        return s;
    }
    FilePreviewResult preview(FilePreviewRequest request) { return run(service().preview(screen(), std::move(request))); }
    [[nodiscard]] QString url(const QString &pathAndQuery) const { return baseUrl().toString() + pathAndQuery; }
    [[nodiscard]] QStringList cacheFiles() const
    {
        // Hidden entries are listed as well, so a leftover under a dotted name would show. The
        // access log is the service's own bookkeeping and is taken out.
        QStringList names = QDir(m_cache.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        names.removeAll(FilePreviewService::kAccessLogName);
        return names;
    }
    [[nodiscard]] QStringList tempFiles() const { return QDir(m_temp.path()).entryList(QDir::Files); }
    [[nodiscard]] int requestsTo(const char *path) { return int(gateway().requestsTo(QString::fromLatin1(path)).size()); }

    ManualClock clock;
    bool shown = true;
    bool markdownReads = true;
    QList<bool> progress;
    QStringList markdownOpened, systemOpened, toasts;
    QTemporaryDir local;

private:
    QTemporaryDir m_cache, m_temp;
    // Declared after the folders and the clock it uses, so it is destroyed before them.
    std::unique_ptr<FilePreviewService> m_service;
};

} // namespace

TEST_F(FilePreviewTest, SourcesMissingOrGone)
{
    // A request gives local path, media type, name, size and address, in that order. The empty one
    // names no source at all; the next names a local file that does not exist and has no address
    // to fall back on.
    EXPECT_EQ(preview({}), FilePreviewResult::missingSource);
    EXPECT_EQ(preview({local.filePath("gone.pdf"), {}, "gone.pdf", 0, {}}), FilePreviewResult::fileNotFound);
    EXPECT_TRUE(systemOpened.isEmpty());
}

TEST_F(FilePreviewTest, ReSignedUrlsShareOneDownloadFromTheIndex)
{
    const QString first = url("/media/images/plan.png?w=40&h=30&Signature=a");
    // Same picture and same size, but another signature and a fragment, as when an address is
    // signed again; neither may lead to a second download.
    const QString second = url("/media/images/plan.png?w=40&h=30&Signature=b#top");
    EXPECT_EQ(preview({{}, "image/png", "plan.png", 0, first}), FilePreviewResult::success);
    EXPECT_EQ(progress, QList<bool>({true, false}));
    // Taken after the first preview, so scans needed to get going are not held against the second
    // one.
    const int scans = service().folderScans();
    EXPECT_EQ(preview({{}, "image/png", "plan.png", 0, second}), FilePreviewResult::success);
    EXPECT_EQ(requestsTo("/media/images/plan.png"), 1);
    ASSERT_EQ(systemOpened.size(), 2);
    EXPECT_EQ(systemOpened[0], systemOpened[1]);
    EXPECT_EQ(QFileInfo(systemOpened[0]).fileName(), *filePreviewCacheName(first, "plan.png"));
    // A cached copy is found in memory: the folder is not listed again.
    EXPECT_EQ(service().folderScans(), scans);
}

TEST_F(FilePreviewTest, ACopyUnderAnotherExtensionIsFoundByItsDigest)
{
    const QString u = url("/media/images/scan.png?w=10&h=10");
    // A name without an extension is stored as .bin. Asking later for scan.png expects another
    // ending, so the match has to come from the part of the file name derived from the address.
    const auto bin = run(service().downloadPreviewFile(0, "scan", u));
    ASSERT_TRUE(bin);
    EXPECT_TRUE(bin->endsWith(".bin"));
    EXPECT_EQ(run(service().cachedPathForUrl(u, "scan.png")), bin);
    EXPECT_EQ(requestsTo("/media/images/scan.png"), 1);
}

TEST_F(FilePreviewTest, AFileCachedByAnotherWindowIsFoundAfterOneRescan)
{
    const QString u = url("/media/images/shared.png?w=10&h=10");
    FilePreviewService::Options options;
    options.folder = service().folder();
    options.clock = &clock;
    FilePreviewService otherWindow(http(), options);
    // This miss comes before the file exists, so the later hit cannot come from what the service
    // knew by then; it has to look at the folder again.
    ASSERT_EQ(run(service().cachedPathForUrl(u, "shared.png")), std::nullopt);
    const auto path = run(otherWindow.downloadPreviewFile(0, "shared.png", u));
    ASSERT_TRUE(path);
    EXPECT_EQ(run(service().cachedPathForUrl(u, "shared.png")), path);
    QFile::remove(*path); // removed behind the index's back
    // A remembered path must not be given out once its file is gone.
    EXPECT_EQ(run(service().cachedPathForUrl(u, "shared.png")), std::nullopt);
}

TEST_F(FilePreviewTest, LargeFilesGoToTemporaryDownloadsAndTheOldestCopiesMakeRoom)
{
    const auto probe = run(service().downloadPreviewFile(0, "probe.png", url("/media/images/probe.png?w=64&h=64")));
    ASSERT_TRUE(probe);
    // The limits below are built on the measured size, and count on pictures of equal dimensions
    // weighing about the same.
    const qint64 size = QFileInfo(*probe).size();
    ASSERT_GT(size, 0);

    QTemporaryDir cache, temp;
    FilePreviewService::Options options;
    options.folder = cache.path();
    options.tempFolder = temp.path();
    options.clock = &clock;
    // If a picture had 1000 bytes, the limit would be 2500: an announced 3000 cannot fit, two
    // copies take 2000, and a third would bring the total to 3000.
    options.maxCacheBytes = size * 2 + size / 2; // two pictures fit, three do not
    FilePreviewService small(http(), options);
    // Announced larger than the cache: straight to a temporary file.
    const auto big = run(small.downloadPreviewFile(size * 3, "big.png", url("/media/images/probe.png?w=64&h=64&v=big")));
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->startsWith(temp.path()));

    const auto a = run(small.downloadPreviewFile(size, "a.png", url("/media/images/a.png?w=64&h=64")));
    // The clock has to move between uses, or their times would be equal and no copy would be the
    // oldest.
    clock.advanceBy(1000);
    const auto b = run(small.downloadPreviewFile(size, "b.png", url("/media/images/b.png?w=64&h=64")));
    clock.advanceBy(1000);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(run(small.cachedPathForUrl(url("/media/images/a.png?w=64&h=64"), "a.png")), a); // a is now the newest use
    clock.advanceBy(1000);
    const auto c = run(small.downloadPreviewFile(size, "c.png", url("/media/images/c.png?w=64&h=64")));
    ASSERT_TRUE(c);
    EXPECT_TRUE(QFileInfo::exists(*a));
    // Counted from the start, b was last used at 1000, a at 2000 and c at 3000, so b is the one to
    // go although a was downloaded first.
    EXPECT_FALSE(QFileInfo::exists(*b));
    EXPECT_TRUE(QFileInfo::exists(*c));
}

TEST_F(FilePreviewTest, ADownloadLargerThanTheCacheIsFetchedAgainIntoATemporaryFile)
{
    const auto probe = run(service().downloadPreviewFile(0, "probe.png", url("/media/images/huge.png?w=64&h=64")));
    ASSERT_TRUE(probe);
    QTemporaryDir cache, temp;
    FilePreviewService::Options options;
    options.folder = cache.path();
    options.tempFolder = temp.path();
    // One byte less than the picture, so it cannot stay in this cache.
    options.maxCacheBytes = QFileInfo(*probe).size() - 1;
    FilePreviewService small(http(), options);
    // The announced 10 bytes would fit, so the service learns only from the download itself that
    // the file is too large.
    const auto path = run(small.downloadPreviewFile(10, "huge.png", url("/media/images/huge.png?w=64&h=64&s=2")));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(temp.path()));
    EXPECT_TRUE(QDir(cache.path()).entryList({"*.png"}, QDir::Files).isEmpty());
    // One request for the probe, one that turned out too large for the cache, and one into the
    // temporary file.
    EXPECT_EQ(requestsTo("/media/images/huge.png"), 3);
}

TEST_F(FilePreviewTest, FailedDownloadsAndGoneScreens)
{
    EXPECT_EQ(preview({{}, {}, "x.pdf", 0, url("/media/failing/x.pdf")}), FilePreviewResult::downloadFailed);
    // A failed download leaves nothing behind that a later preview could take for a cached copy.
    EXPECT_TRUE(cacheFiles().isEmpty());
    shown = false;
    MessageFacility texts;
    // With the screen gone before the preview begins, nothing is fetched and no feedback is shown.
    run(service().previewWithFeedback(screen(), {{}, {}, "y.png", 0, url("/media/images/y.png")}, texts.current()));
    EXPECT_EQ(requestsTo("/media/images/y.png"), 0);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(FilePreviewTest, MarkdownOpensInTheAppAndAFailedReadIsOpenFailedWithItsToast)
{
    MessageFacility texts;
    const QString notes = local.filePath("notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Notes\n");
    file.close();
    // The type comes in capitals with a parameter and the name ends in .txt, so Markdown has to be
    // recognised by its media type, whatever the case and whatever follows the semicolon.
    EXPECT_EQ(preview({notes, "TEXT/MARKDOWN; charset=utf-8", "notes.txt", 0, {}}), FilePreviewResult::success);
    EXPECT_EQ(markdownOpened, QStringList({"notes.txt"}));
    EXPECT_TRUE(systemOpened.isEmpty());
    // The file itself stays readable; only the screen's opener now answers false, which must reach
    // the user as a toast.
    markdownReads = false;
    run(service().previewWithFeedback(screen(), {notes, "text/markdown", "notes.txt", 0, {}}, texts.current()));
    EXPECT_EQ(toasts, QStringList({"无法打开文件"}));
}

TEST_F(FilePreviewTest, ProgramsAndDesktopEntriesAreNeverHandedToTheDesktop)
{
    MessageFacility texts;
    const QString entry = local.filePath("report.pdf");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Name and declared type both say PDF and only the content shows a launcher, so the service
    // has to look into the file before handing it on.
    file.write("[Desktop Entry]\nType=Application\nExec=true\n");
    file.close();
    run(service().previewWithFeedback(screen(), {entry, "application/pdf", "report.pdf", 0, {}}, texts.current()));
    EXPECT_TRUE(systemOpened.isEmpty());
    EXPECT_EQ(toasts, QStringList({"无法打开文件"}));
}
