/*
 * Checks the on-disk picture cache through its public calls: a picture is fetched over HTTP or
 * copied from a local file, stored under a name derived from its address, and recorded in a meta
 * file with the times it was cached and last used. The tests run the coroutines to their end and
 * then compare three things: the returned path, what lies in the folder, and how many requests the
 * gateway received. Age and order of use follow the fixture's manual clock, so expiry and eviction
 * are brought about by moving it. Where a test needs a certain cap, it calls diskCache() with that
 * cap before ensure() or lookup() uses the cache.
 */
#include "tests/net/image_cache/image_cache_test_support.h"
#include "utils/media_url_cache_keys.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// 86,400,000 ms, the unit in which the manual clock counts.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

class ChatImageCacheTest : public vexo::test::ImageCacheFixture
{
protected:
    // Runs the download or cache hit to its end. An empty result means that no usable file could
    // be provided; there is no separate error to inspect.
    std::optional<QString> ensure(const QString &url, const QString &hint = QStringLiteral("image.jpg"),
                                  ChatImageCache::EnsureOptions options = {})
    {
        return run(diskCache()->ensureCached(hint, url, options));
    }
    // Asks only for a path that is already cached, so the request count should not change because
    // of it.
    std::optional<QString> lookup(const QString &url, const QString &hint = QStringLiteral("image.jpg"))
    {
        return run(diskCache()->cachedPathForUrl(url, hint));
    }
    // Context object for the coroutines that a test starts without waiting for them.
    QObject receiver;

    // Gives an empty object when the file is missing or cannot be opened, so a test can look for
    // entries without first checking that a meta file was written.
    QJsonObject meta() const
    {
        QFile file(QDir(folder()).filePath(ChatImageCacheService::kMetaFileName));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

} // namespace

TEST_F(ChatImageCacheTest, DownloadsOnceAndServesReSignedUrlsFromDisk)
{
    // The two addresses differ only in their query. The cache must treat them as one picture,
    // since a signature changes each time an address is signed again.
    const QString first = pictureUrl(QStringLiteral("/media/images/cat.png?Expires=1&Signature=aaa"));
    const QString resigned = pictureUrl(QStringLiteral("/media/images/cat.png?Expires=2&Signature=bbb"));

    const auto path = ensure(first, QStringLiteral("cat.png"));
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), *mediaUrlCacheFilename(first, QStringLiteral("cat.png")));
    EXPECT_EQ(QImageReader(*path).size(), QSize(320, 240));

    EXPECT_EQ(lookup(resigned, QStringLiteral("cat.png")), path);
    EXPECT_EQ(ensure(resigned, QStringLiteral("cat.png")), path);
    EXPECT_EQ(requestsTo(QStringLiteral("/media/images/cat.png")), 1);

    const QJsonObject m = meta();
    EXPECT_EQ(m.value(QStringLiteral("v")).toInt(), 2);
    // Entries are keyed by the bare file name, not by the full path or the address.
    EXPECT_TRUE(m.value(QStringLiteral("cachedAt")).toObject().contains(QFileInfo(*path).fileName()));
}

TEST_F(ChatImageCacheTest, FileNamesNeverCarryTheUrlsText)
{
    // The extension comes from the hint if it is an accepted one, and otherwise from the address:
    // image.jpg turns a.png into .jpg, while an empty hint leaves .png and payload.exe falls back
    // to the .jpg of c.jpg.
    const struct
    {
        const char *path;
        const char *hint;
        const char *extension;
    } cases[] = {
        {"/media/images/a.png?name=../../escape.sh", "image.jpg", ".jpg"},
        {"/media/images/b.png?x=1", "", ".png"},
        {"/media/images/c.jpg", "payload.exe", ".jpg"},
        {"/media/images/d.png", "../../../../tmp/evil.png", ".png"},
    };
    for (const auto &c : cases) {
        const QString url = pictureUrl(QString::fromUtf8(c.path));
        const auto path = ensure(url, QString::fromUtf8(c.hint));
        ASSERT_TRUE(path) << c.path;
        const QFileInfo info(*path);
        // The parent folder is compared as an absolute path, so a name that climbed out through
        // "../" would be noticed.
        EXPECT_EQ(info.absolutePath(), QFileInfo(folder()).absoluteFilePath()) << c.path;
        // The stem must be exactly the digest of the address, which leaves no room for text from
        // the path, the query or the hint.
        EXPECT_EQ(info.fileName(), *mediaUrlCacheHash(url) + QString::fromUtf8(c.extension)) << c.path;
    }
    for (const QString &name : cachedFiles())
        EXPECT_TRUE(isMediaCacheFileName(name)) << name.toStdString();
}

TEST_F(ChatImageCacheTest, FailingPictureLeavesNothingBehind)
{
    const QString url = pictureUrl(QStringLiteral("/media/failing/gone.png"));
    EXPECT_FALSE(ensure(url));
    EXPECT_FALSE(lookup(url));
    EXPECT_TRUE(cachedFiles().isEmpty());
    // A failed download must not leave a record either, or the index would speak of a file that
    // does not exist.
    EXPECT_TRUE(meta().value(QStringLiteral("cachedAt")).toObject().isEmpty());
    // An address of blanks only counts as no address.
    EXPECT_FALSE(ensure(QStringLiteral("   ")));
}

TEST_F(ChatImageCacheTest, SlowDownloadIsWrittenAsideAndRenamedWhenComplete)
{
    const QString url = pictureUrl(QStringLiteral("/media/slow/tortoise.png?delayMs=600"));
    // Two levels are needed: the outer optional says whether the coroutine has answered, the inner
    // one whether it found a picture.
    std::optional<std::optional<QString>> answer;
    QCoro::connect(diskCache()->ensureCached(QStringLiteral("tortoise.png"), url), &receiver,
                   [&answer](std::optional<QString> path) { answer = path; });

    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/media/slow/tortoise.png")) == 1; }));
    // Mid-transfer: no file of the final name, and a look-up finds nothing.
    const QString target = QDir(folder()).filePath(*mediaUrlCacheFilename(url, QStringLiteral("tortoise.png")));
    // The 600 ms delay keeps the transfer open long enough to look at the folder in the middle of
    // it.
    ASSERT_TRUE(waitUntil([&] { return diskCache()->downloadsInFlight() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(lookup(url, QStringLiteral("tortoise.png")));

    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    EXPECT_EQ(**answer, target);
    EXPECT_EQ(QImageReader(target).size(), QSize(320, 240));
    EXPECT_EQ(cachedFiles(), QStringList{QFileInfo(target).fileName()});
}

TEST_F(ChatImageCacheTest, ConcurrentRequestsForOneFileShareOneDownload)
{
    const QString a = pictureUrl(QStringLiteral("/media/slow/shared.png?delayMs=300&Signature=a"));
    // Only the signature differs from the first address, so both lead to the same target file and
    // must share its download.
    const QString b = pictureUrl(QStringLiteral("/media/slow/shared.png?delayMs=300&Signature=b"));
    QList<std::optional<QString>> answers;
    for (const QString &url : {a, b, a}) {
        QCoro::connect(diskCache()->ensureCached(QStringLiteral("shared.png"), url), &receiver,
                       [&answers](std::optional<QString> path) { answers.append(path); });
    }
    QCoro::connect(diskCache()->resolveForPreview(QStringLiteral("shared.png"), std::nullopt, b), &receiver,
                   [&answers](std::optional<QString> path) { answers.append(path); });
    // Checked before the event loop runs again: the download is registered while the first call is
    // being made, which lets the calls after it join instead of starting their own.
    EXPECT_EQ(diskCache()->downloadsInFlight(), 1);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/media/slow/shared.png")), 1);
    for (const auto &answer : answers) {
        ASSERT_TRUE(answer);
        // The answers are compared with one another, so a caller that joined late gets the same
        // path as the one that started the download.
        EXPECT_EQ(*answer, answers.first().value());
    }
    EXPECT_EQ(diskCache()->downloadsInFlight(), 0);
}

TEST_F(ChatImageCacheTest, OversizedDownloadIsCutOffAtTheCap)
{
    const qint64 cap = 256 * 1024;
    const qint64 body = 4 * 1024 * 1024;
    diskCache(cap);
    for (const char *declare : {"0", "1"}) {
        const QString url = pictureUrl(QStringLiteral("/media/oversized/huge.png?bytes=%1&declare=%2")
                                           .arg(body)
                                           .arg(QLatin1String(declare)));
        // Only one byte of room is asked for. The default request of 512 KiB exceeds this 256 KiB
        // cap and would be refused before anything was sent, so the cut-off during the transfer
        // would go untested.
        EXPECT_FALSE(ensure(url, QStringLiteral("huge.png"), {1, false})) << declare;
        // The answer came while the server was still sending: the client gave up, not the server.
        const auto &state = gateway().areaState<gateway::MediaState>();
        EXPECT_FALSE(state.oversizedComplete) << declare;
        EXPECT_LT(state.oversizedBytesSent, body) << declare;
        EXPECT_TRUE(cachedFiles().isEmpty()) << declare;
    }
    // Both passes must really have reached the server; a refusal up front would satisfy the checks
    // in the loop without testing them.
    EXPECT_EQ(gateway().areaState<gateway::MediaState>().oversizedStarted, 2);
}

TEST_F(ChatImageCacheTest, DownloadPastTheCapFailsAsSuchAndLeavesNoFile)
{
    // Works on the HTTP manager directly, without the cache, so the limit here is the one given to
    // the download: 102,400 bytes against a body of 2,097,152.
    const QString target = QDir(folder()).filePath(QStringLiteral("out.png"));
    for (const char *declare : {"0", "1"}) {
        const HttpResult result = run(http().download(
            pictureUrl(QStringLiteral("/media/oversized/cap.png?bytes=2097152&declare=") + QLatin1String(declare)), target,
            {}, 100 * 1024));
        ASSERT_FALSE(result.ok()) << declare;
        EXPECT_EQ(result.error->kind, HttpErrorKind::badResponse) << declare;
        EXPECT_TRUE(result.error->message.contains(QLatin1String("size limit"))) << declare;
        // Hidden files are listed too, so a partly written file under a dotted name would also be
        // caught.
        EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << declare;
    }
    // A small answer that arrives in one piece is measured too, for downloads and plain requests.
    const QString small = pictureUrl(QStringLiteral("/media/images/tiny.png"));
    EXPECT_FALSE(run(http().download(small, target, {}, 100)).ok());
    HttpGetArgs args;
    args.skipCommonHeaders = true;
    HttpOptions options;
    options.responseType = HttpResponseType::bytes;
    options.maxBodyBytes = 100;
    args.options = options;
    const HttpResult get = run(http().get(small, args));
    ASSERT_FALSE(get.ok());
    EXPECT_EQ(get.error->kind, HttpErrorKind::badResponse);
    // The same request with a limit of 1,048,576 bytes succeeds, which shows that the 100 byte
    // limit was what made it fail.
    options.maxBodyBytes = 1 << 20;
    args.options = options;
    EXPECT_TRUE(run(http().get(small, args)).ok());

    // Within the cap the same route downloads whole.
    const HttpResult within = run(
        http().download(pictureUrl(QStringLiteral("/media/oversized/cap.png?bytes=65536")), target, {}, 100 * 1024));
    ASSERT_TRUE(within.ok());
    // 65,536 bytes lie below the 102,400 allowed. The target is the same path that failed before,
    // so the earlier attempts must not stand in its way.
    EXPECT_EQ(QFileInfo(target).size(), 65536);
}

TEST_F(ChatImageCacheTest, ExpiredFilesAreDeletedAndFetchedAgain)
{
    const QString url = pictureUrl(QStringLiteral("/media/images/old.jpg"));
    const auto path = ensure(url, QStringLiteral("old.jpg"));
    ASSERT_TRUE(path);
    clock.advanceBy(6 * kDay);
    // Six days after the download the file is still valid. This look-up also counts as a use,
    // which the next step relies on.
    EXPECT_EQ(lookup(url, QStringLiteral("old.jpg")), path);
    clock.advanceBy(2 * kDay); // eight days since the download; use does not renew it
    EXPECT_FALSE(lookup(url, QStringLiteral("old.jpg")));
    // The look-up that finds the file too old removes it itself; no separate clean-up is called.
    EXPECT_FALSE(QFileInfo::exists(*path));
    // The path is equal to the first one because the name depends on the address and hint, not on
    // when the picture was fetched.
    EXPECT_EQ(ensure(url, QStringLiteral("old.jpg")), path);
    EXPECT_EQ(requestsTo(QStringLiteral("/media/images/old.jpg")), 2);
}

TEST_F(ChatImageCacheTest, FolderRemovedWhileRunningIsMadeAgainForTheNextDownload)
{
    ASSERT_TRUE(ensure(pictureUrl(QStringLiteral("/media/images/first.png")), QStringLiteral("first.png")));
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    const QString url = pictureUrl(QStringLiteral("/media/images/second.png"));
    // The service still knows the folder from the first download, yet a look-up must cope with its
    // absence and simply find nothing.
    EXPECT_FALSE(lookup(url, QStringLiteral("second.png")));
    const auto path = ensure(url, QStringLiteral("second.png"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).isFile());
    EXPECT_TRUE(meta().value(QStringLiteral("cachedAt")).toObject().contains(QFileInfo(*path).fileName()));
}

TEST_F(ChatImageCacheTest, SameDigestUnderAnotherExtensionIsFound)
{
    const QString url = pictureUrl(QStringLiteral("/media/images/pair.png"));
    const auto path = ensure(url, QStringLiteral("pair.png"));
    ASSERT_TRUE(path);
    // The hint asks for .jpg but the stored file is .png. The digest decides, and the path
    // returned is that of the file that exists.
    EXPECT_EQ(lookup(url, QStringLiteral("pair.jpg")), path);
}

TEST_F(ChatImageCacheTest, LeastRecentlyUsedFilesMakeRoom)
{
    const QStringList names{QStringLiteral("one.png"), QStringLiteral("two.png"), QStringLiteral("three.png")};
    // The generated pictures differ a little in size; measure them in a cache of their own.
    QTemporaryDir probeFolder;
    ChatImageCacheService::Options probeOptions;
    probeOptions.folder = probeFolder.path();
    probeOptions.clock = &clock;
    // The probe has its own folder, so measuring leaves nothing in the cache under test.
    const auto probe = std::make_shared<ChatImageCacheService>(http(), probeOptions);
    qint64 total = 0;
    for (const QString &name : names) {
        const auto path = run(probe->ensureCached(name, pictureUrl(QStringLiteral("/media/images/") + name), {1, false}));
        ASSERT_TRUE(path);
        total += QFileInfo(*path).size();
    }

    // With sizes of, say, 100, 110 and 120 the cap is 329. Two pictures take 210; the third makes
    // 330, so one must go, and dropping a single one is enough.
    diskCache(total - 1); // all three never fit
    const auto url = [this](const QString &name) { return pictureUrl(QStringLiteral("/media/images/") + name); };
    ASSERT_TRUE(ensure(url(names[0]), names[0], {1, false}));
    // The clock moves between the steps so that no two uses share a time, which would leave the
    // eviction order open.
    clock.advanceBy(1000);
    ASSERT_TRUE(ensure(url(names[1]), names[1], {1, false}));
    clock.advanceBy(1000);
    ASSERT_TRUE(lookup(url(names[0]), names[0])); // "one" is now used more recently than "two"
    clock.advanceBy(1000);
    ASSERT_TRUE(ensure(url(names[2]), names[2], {1, false}));

    EXPECT_TRUE(lookup(url(names[0]), names[0]));
    // The picture fetched first survives because it was looked up since. Going by download time
    // alone would have dropped "one" instead.
    EXPECT_FALSE(lookup(url(names[1]), names[1]));
    EXPECT_TRUE(lookup(url(names[2]), names[2]));
}

TEST_F(ChatImageCacheTest, RoomLargerThanTheCapIsRefusedWithoutDownloading)
{
    // Emptying the whole cache could not make 512 KiB fit into 64 KiB, so the call must give up
    // before it sends a request.
    diskCache(64 * 1024);
    const QString url = pictureUrl(QStringLiteral("/media/images/big.png"));
    EXPECT_FALSE(ensure(url, QStringLiteral("big.png"))); // 512 KiB of room asked for
    EXPECT_EQ(requestsTo(QStringLiteral("/media/images/big.png")), 0);
}

TEST_F(ChatImageCacheTest, OlderFlatMetaFileIsConvertedOnFirstUse)
{
    const QString url = pictureUrl(QStringLiteral("/media/images/legacy.png"));
    const QString name = *mediaUrlCacheFilename(url, QStringLiteral("legacy.png"));
    {
        // Both files are closed at the end of this block, so their contents are on disk before the
        // look-up reads them.
        QFile picture(QDir(folder()).filePath(name));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write(gateway::generatedPicture(QStringLiteral("legacy"), QSize(8, 8), "png"));
        QFile legacy(QDir(folder()).filePath(ChatImageCacheService::kLegacyMetaFileName));
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        // The older layout maps file names straight to times, with no "cachedAt" or "access"
        // level. The entry is one day old, well within the lifetime, so the picture stays valid
        // after conversion.
        legacy.write(QJsonDocument(QJsonObject{{name, double(clock.nowMs() - kDay)}}).toJson());
    }
    EXPECT_TRUE(lookup(url, QStringLiteral("legacy.png")));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(ChatImageCacheService::kLegacyMetaFileName)));
    const QJsonObject m = meta();
    // Conversion must keep the original download time, or an old picture would gain a fresh
    // lifetime. Only the access time moves to the present, because of the look-up. JSON holds both
    // as doubles, which are exact for millisecond times of this size.
    EXPECT_EQ(qint64(m.value(QStringLiteral("cachedAt")).toObject().value(name).toDouble()), clock.nowMs() - kDay);
    EXPECT_EQ(qint64(m.value(QStringLiteral("access")).toObject().value(name).toDouble()), clock.nowMs());
    EXPECT_EQ(requestsTo(QStringLiteral("/media/images/legacy.png")), 0);
}

TEST_F(ChatImageCacheTest, LookupsAndDownloadsAnswerFromTheIndexWithoutListingTheFolder)
{
    const QString url = pictureUrl(QStringLiteral("/media/images/indexed.png"));
    ASSERT_TRUE(ensure(url, QStringLiteral("indexed.png")));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(lookup(url, QString::fromLatin1(i % 2 ? "indexed.png" : "indexed.jpg")));
    ASSERT_TRUE(ensure(pictureUrl(QStringLiteral("/media/images/other.png")), QStringLiteral("other.png")));
    // One scan is allowed, to build the index. The downloads and look-ups after it must keep the
    // index up to date themselves.
    EXPECT_EQ(diskCache()->folderScans(), 1);
}

TEST_F(ChatImageCacheTest, AFileRemovedBehindTheIndexFreesItsRoom)
{
    // Measure one picture, then allow room for exactly one.
    QTemporaryDir probeFolder;
    ChatImageCacheService::Options probeOptions;
    probeOptions.folder = probeFolder.path();
    probeOptions.clock = &clock;
    const auto probe = std::make_shared<ChatImageCacheService>(http(), probeOptions);
    const auto probed = run(probe->ensureCached(QStringLiteral("gone.png"), pictureUrl(QStringLiteral("/media/images/gone.png")), {1, false}));
    ASSERT_TRUE(probed);
    const qint64 size = QFileInfo(*probed).size();
    // Room for one and a half pictures: at a size of 1000 the cap is 1500, so a second one fits
    // only if the first is no longer counted.
    diskCache(size + size / 2);

    const auto first = ensure(pictureUrl(QStringLiteral("/media/images/gone.png")), QStringLiteral("gone.png"), {1, false});
    ASSERT_TRUE(first);
    // Deleted without the service's knowledge, so its index still lists the file and its bytes
    // when the next picture asks for room.
    ASSERT_TRUE(QFile::remove(*first));
    clock.advanceBy(1000);
    EXPECT_TRUE(ensure(pictureUrl(QStringLiteral("/media/images/gonf.png")), QStringLiteral("gonf.png"), {size, false}));
}

// A picture the user sent is its own download: its copy answers every later signing of its
// address without a request, and a copy never replaces one that is there or passes the cap.
TEST_F(ChatImageCacheTest, ASentPicturesLocalFileAnswersItsAddressesWithoutADownload)
{
    QTemporaryDir sent;
    const QString local = sent.filePath(QStringLiteral("sent.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(local));
    const QString signedOnce = pictureUrl(QStringLiteral("/media/images/sent.png?Expires=1&Signature=aaa"));
    const QString resigned = pictureUrl(QStringLiteral("/media/images/sent.png?Expires=9&Signature=zzz"));

    const auto stored = run(diskCache()->storeLocalCopy(signedOnce, QStringLiteral("sent.png"), local));
    ASSERT_TRUE(stored);
    EXPECT_EQ(QImageReader(*stored).size(), QSize(40, 30));
    // With the source gone, the answers below can only come from the cache's own copy.
    ASSERT_TRUE(QFile::remove(local));
    EXPECT_EQ(lookup(resigned, QStringLiteral("sent.png")), stored);
    EXPECT_EQ(ensure(resigned, QStringLiteral("sent.png")), stored);
    EXPECT_EQ(requestsTo(QStringLiteral("/media/images/sent.png")), 0);
    EXPECT_TRUE(meta().value(QStringLiteral("cachedAt")).toObject().contains(QFileInfo(*stored).fileName()));

    // Nothing to copy, or no address: no copy.
    EXPECT_FALSE(run(diskCache()->storeLocalCopy(pictureUrl(QStringLiteral("/media/images/gone.png")),
                                                 QStringLiteral("gone.png"), local)));
    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(Qt::red);
    const QString second = sent.filePath(QStringLiteral("second.png"));
    ASSERT_TRUE(other.save(second));
    // The source exists this time, which leaves the empty address as the reason for the refusal.
    EXPECT_FALSE(run(diskCache()->storeLocalCopy(QString(), QStringLiteral("second.png"), second)));
    // A copy that is there stays.
    EXPECT_EQ(run(diskCache()->storeLocalCopy(resigned, QStringLiteral("sent.png"), second)), stored);
    EXPECT_EQ(QImageReader(*stored).size(), QSize(40, 30));
    // No side file may remain next to the finished copy.
    EXPECT_FALSE(QFileInfo::exists(*stored + QStringLiteral(".part")));
}

TEST_F(ChatImageCacheTest, ALocalPictureLargerThanTheCapIsNotCopied)
{
    QTemporaryDir sent;
    const QString local = sent.filePath(QStringLiteral("big.png"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Closing writes the buffered bytes out, so the file on disk has its full 4096 bytes, four
    // times the cap of 1024, when the copy is asked for.
    file.close();
    EXPECT_FALSE(run(diskCache(1024)->storeLocalCopy(pictureUrl(QStringLiteral("/media/images/big.png")),
                                                     QStringLiteral("big.png"), local)));
    EXPECT_TRUE(cachedFiles().isEmpty()) << cachedFiles().join(',').toStdString();
}
