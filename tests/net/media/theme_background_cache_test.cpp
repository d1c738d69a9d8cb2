/*
 * Exercises the on-disk cache of theme background pictures against a local gateway, with time
 * moved by a manual clock. A test asks for a picture through ensure(), which builds the full URL
 * and runs the download-or-reuse call to its end, then compares the returned path, the folder's
 * files and the gateway's request log. The clock, the folder and the service belong to the
 * fixture, so each test starts with an empty cache.
 */
#include "mock/manual_clock.h"
#include "services/media/theme_background_cache_service.h"
#include "tests/net/network/http_test_support.h"
#include "utils/media_url_cache_keys.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

using namespace vexo;

namespace {

constexpr qint64 kBackgroundDay = 24LL * 60 * 60 * 1000;

class ThemeBackgroundCacheTest : public vexo::test::HttpManagerFixture
{
protected:
    ThemeBackgroundCacheService &cache()
    {
        // Created on the first call and then kept, so repeated lookups within a test go through
        // one service instance.
        if (!m_cache) {
            ThemeBackgroundCacheService::Options options;
            options.folder = m_folder.path();
            options.clock = &clock;
            m_cache = std::make_unique<ThemeBackgroundCacheService>(http(), options);
        }
        return *m_cache;
    }
    std::optional<QString> ensure(const QString &pathAndQuery, const QString &name = QStringLiteral("bg.png"))
    {
        return run(cache().ensureCached(name, url(pathAndQuery)));
    }
    [[nodiscard]] QString url(const QString &pathAndQuery) const { return baseUrl().toString() + pathAndQuery; }
    // Hidden files are listed too, so a leftover dot-file from a download would also be noticed.
    [[nodiscard]] QStringList files() const { return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden); }

    ManualClock clock{1'800'000'000'000};

private:
    // Declared before the service, so the service is destroyed first and its folder outlives it.
    QTemporaryDir m_folder;
    std::unique_ptr<ThemeBackgroundCacheService> m_cache;
};

} // namespace

TEST_F(ThemeBackgroundCacheTest, SignaturesOfOnePictureShareOneFile)
{
    const auto first = ensure(QStringLiteral("/media/images/sky.png?Signature=a"));
    ASSERT_TRUE(first);
    EXPECT_EQ(QImageReader(*first).size().isValid(), true);
    // The stored file came from signature a, yet its expected name is computed from signature b:
    // the query plays no part in the name.
    EXPECT_EQ(QFileInfo(*first).fileName(),
              *mediaUrlCacheFilename(url(QStringLiteral("/media/images/sky.png?Signature=b")), QStringLiteral("bg.png")));
    EXPECT_EQ(ensure(QStringLiteral("/media/images/sky.png?Signature=b")), first);
    // One request for two ensure() calls shows that the second was answered from disk.
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/media/images/sky.png")).size(), 1);
    EXPECT_EQ(run(cache().cachedPathForUrl(url(QStringLiteral("/media/images/sky.png?x=1")), QStringLiteral("bg.png"))),
              first);
}

TEST_F(ThemeBackgroundCacheTest, ThirtyDaysFromTheDownloadThenFetchedAgain)
{
    const auto path = ensure(QStringLiteral("/media/images/sea.png"));
    ASSERT_TRUE(path);
    // Day 30 exactly still counts as fresh; one more day, 31 in all, is past the limit.
    clock.advanceBy(30 * kBackgroundDay);
    EXPECT_EQ(run(cache().cachedPathForUrl(url(QStringLiteral("/media/images/sea.png")), QStringLiteral("bg.png"))),
              path);
    clock.advanceBy(kBackgroundDay);
    EXPECT_EQ(run(cache().cachedPathForUrl(url(QStringLiteral("/media/images/sea.png")), QStringLiteral("bg.png"))),
              std::nullopt);
    // The lookup that finds the picture expired also removes its file.
    EXPECT_FALSE(QFileInfo::exists(*path));
    // The name depends on the URL and not on the time, so the new download lands on the same path.
    EXPECT_EQ(ensure(QStringLiteral("/media/images/sea.png")), path);
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/media/images/sea.png")).size(), 2);
}

TEST_F(ThemeBackgroundCacheTest, AFailedDownloadLeavesNothingAndIsTriedAgain)
{
    EXPECT_EQ(ensure(QStringLiteral("/media/failing/dusk.png")), std::nullopt);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(ensure(QStringLiteral("/media/failing/dusk.png")), std::nullopt);
    // Two requests for two calls: a failure is not remembered.
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/media/failing/dusk.png")).size(), 2);
    EXPECT_EQ(ensure(QStringLiteral("   ")), std::nullopt);
}
