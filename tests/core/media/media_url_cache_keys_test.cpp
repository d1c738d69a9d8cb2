/*
 * Checks how media URLs become cache keys, so that a picture whose signed URL changes is still
 * found again. The URL is first reduced to a stable key without query or fragment. The in-memory
 * key adds the image-processing value to it, while the file name on disk is a hash of the stable
 * key plus an allowed picture extension. A last check recognises such file names and rejects
 * others in the same form.
 */
#include "utils/media_url_cache_keys.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

TEST(MediaUrlCacheKeys, StableKeyDropsQueryAndFragment)
{
    // Scheme and host are lower-cased and the default port 443 is dropped, while port 8080 and the
    // user part stay because they can lead to another resource. Relative paths work too. In
    // "images/a.png#top?x" the question mark belongs to the fragment, so all of it goes.
    const struct
    {
        const char *url;
        const char *key;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  https://oss.example.com/a/b.png?Expires=1&Signature=x#frag  ", "https://oss.example.com/a/b.png"},
        {"HTTPS://OSS.Example.com:443/a.png?x=1", "https://oss.example.com/a.png"},
        {"http://host:8080/a.png?x=1", "http://host:8080/a.png"},
        {"https://user:pw@host/a.png?x", "https://user:pw@host/a.png"},
        {"images/a.png?sig=1#top", "images/a.png"},
        {"images/a.png#top?x", "images/a.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mediaUrlCacheStableKey(QString::fromUtf8(c.url)), QString::fromUtf8(c.key)) << c.url;
}

TEST(MediaUrlCacheKeys, ImageProcessValueIsFoundAndDecoded)
{
    // The parameter name matches in any case, and its value is percent-decoded with a plus read as
    // a space. An empty value counts as none, so such a URL keeps the key of the unprocessed
    // picture.
    const struct
    {
        const char *url;
        std::optional<QString> process;
    } cases[] = {
        {"https://h/a.png?x-oss-process=image/resize,w_200&Signature=s", QStringLiteral("image/resize,w_200")},
        {"https://h/a.png?x-oss-process=image%2Fresize%2Cw_200", QStringLiteral("image/resize,w_200")},
        {"https://h/a.png?X-OSS-PROCESS=image/resize,w_100#f", QStringLiteral("image/resize,w_100")},
        {"a.png?x-oss-process=image/crop+1&b=2", QStringLiteral("image/crop 1")},
        {"https://h/a.png?x-oss-process=", std::nullopt},
        {"https://h/a.png?Signature=s", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mediaUrlOssImageProcess(QString::fromUtf8(c.url)), c.process) << c.url;
}

TEST(MediaUrlCacheKeys, MemoryKeySeparatesProcessedVariantsButNotSignatures)
{
    const QString a = QStringLiteral("https://h/o/pic.jpg?Expires=1&Signature=aaa");
    const QString b = QStringLiteral("https://h/o/pic.jpg?Expires=2&Signature=bbb");
    const QString thumb = QStringLiteral("https://h/o/pic.jpg?x-oss-process=image/resize,w_200&Signature=c");
    EXPECT_EQ(mediaUrlImageCacheKey(a), mediaUrlImageCacheKey(b));
    // The processing value follows a '#', which cannot clash with a plain key because stable keys
    // have their fragment removed.
    EXPECT_EQ(mediaUrlImageCacheKey(thumb), QStringLiteral("https://h/o/pic.jpg#image/resize,w_200"));
    EXPECT_NE(mediaUrlImageCacheKey(a), mediaUrlImageCacheKey(thumb));
    // The disk copy is one file for all three: the processed variant is the same object.
    EXPECT_EQ(mediaUrlCacheFilename(a, {}), mediaUrlCacheFilename(thumb, {}));
    EXPECT_EQ(mediaUrlImageCacheKey(QStringLiteral("  ")), QString());
}

TEST(MediaUrlCacheKeys, FileNameIsTheHashPlusAnAllowedExtension)
{
    // The hash covers the path with its case unchanged, "pic.PNG", although the extension on disk
    // is lower-cased. The expected hash is the same for each hint, so a hint can change only the
    // extension. An allowed one such as ".jpeg" wins over the URL's; anything else falls back to
    // ".png".
    const QString hash = md5(QStringLiteral("https://h/o/pic.PNG"));
    const struct
    {
        const char *url;
        const char *hint;
        const char *extension;
    } cases[] = {
        {"https://h/o/pic.PNG?sig=1", "", ".png"},
        {"https://h/o/pic.PNG?sig=1", "photo.JPEG", ".jpeg"},
        {"https://h/o/pic.PNG?sig=1", "noext", ".png"},
        // Extensions that are no picture's never reach the disk.
        {"https://h/o/pic.PNG?sig=1", "run.sh", ".png"},
        {"https://h/o/pic.PNG?sig=1", "x.png%2F..%2F..%2Fevil", ".png"},
        {"https://h/o/pic.PNG?sig=1", "../../../etc/passwd", ".png"},
        {"https://h/o/pic.PNG?sig=1", "a.png/../b", ".png"},
    };
    for (const auto &c : cases) {
        const auto name = mediaUrlCacheFilename(QString::fromUtf8(c.url), QString::fromUtf8(c.hint));
        // Stops the test here when there is no name, because the next line dereferences it.
        ASSERT_TRUE(name) << c.hint;
        EXPECT_EQ(*name, hash + QString::fromUtf8(c.extension)) << c.hint;
        EXPECT_TRUE(isMediaCacheFileName(*name));
    }
    // With no picture extension in either the hint or the URL's path, ".img" is used. The "b.png"
    // in the second URL sits in the query, so it does not count.
    EXPECT_EQ(mediaUrlCacheFilename(QStringLiteral("https://h/o/blob?x=1"), QStringLiteral("")),
              md5(QStringLiteral("https://h/o/blob")) + QStringLiteral(".img"));
    EXPECT_EQ(mediaUrlCacheFilename(QStringLiteral("https://h/o/a.php?f=b.png"), QStringLiteral("")),
              md5(QStringLiteral("https://h/o/a.php")) + QStringLiteral(".img"));
    // A blank URL gives no name even with a usable hint, since there is nothing to hash.
    EXPECT_FALSE(mediaUrlCacheFilename(QStringLiteral(" "), QStringLiteral("a.png")));
}

TEST(MediaUrlCacheKeys, OnlyOwnNamesCountAsCacheFiles)
{
    // A name counts only if it is exactly a lower-case hash followed by one allowed extension.
    // Anything after the extension, an unknown extension or an upper-case hash makes it a foreign
    // file.
    const QString hash = md5(QStringLiteral("x"));
    EXPECT_TRUE(isMediaCacheFileName(hash + QStringLiteral(".jpg")));
    EXPECT_FALSE(isMediaCacheFileName(hash + QStringLiteral(".jpg.Ab12Cd"))); // a save file's temporary
    EXPECT_FALSE(isMediaCacheFileName(hash + QStringLiteral(".exe")));
    EXPECT_FALSE(isMediaCacheFileName(QStringLiteral(".cache_meta.json")));
    EXPECT_FALSE(isMediaCacheFileName(hash.toUpper() + QStringLiteral(".png")));
}
