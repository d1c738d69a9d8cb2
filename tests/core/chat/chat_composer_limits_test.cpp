/*
 * Checks the rules that judge a file before it joins the composer, from its name and sometimes its
 * MIME type: the extension, whether it is an accepted image, whether that image must be converted,
 * and its size limit. The functions are static and get only text here, so no file is read. The
 * picker test fixes the order of the offered extensions.
 */
#include "services/chat/chat_composer_limits.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ChatComposerLimits, ExtensionOfFileNames)
{
    // The part after the last dot counts, in lower case. A name that starts with its only dot
    // still has an extension, while a trailing dot gives none rather than an empty one.
    const struct
    {
        const char *name;
        std::optional<QString> extension;
    } cases[] = {
        {"report.PDF", QStringLiteral("pdf")},
        {"photo.HEIC", QStringLiteral("heic")},
        {"archive.tar.gz", QStringLiteral("gz")},
        {".md", QStringLiteral("md")},
        {"trailing.", std::nullopt},
        {"noextension", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatComposerLimits::extensionOf(QString::fromUtf8(c.name)), c.extension) << c.name;
}

TEST(ChatComposerLimits, ImageKindsAndNormalization)
{
    // In these rows an image needs conversion exactly when it is allowed but not native, so the
    // three answers must change together.
    const struct
    {
        const char *name;
        bool allowed;
        bool native;
        bool normalize;
    } cases[] = {
        {"a.jpg", true, true, false},  {"a.JPEG", true, true, false}, {"a.svg", true, true, false},
        {"a.gif", true, false, true},  {"a.webp", true, false, true}, {"a.heif", true, false, true},
        {"a.pdf", false, false, false}, {"a", false, false, false},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ChatComposerLimits::isAllowedImageFileName(name), c.allowed) << c.name;
        EXPECT_EQ(ChatComposerLimits::isModelNativeImageFileName(name), c.native) << c.name;
        EXPECT_EQ(ChatComposerLimits::needsModelImageNormalization(name), c.normalize) << c.name;
    }
}

TEST(ChatComposerLimits, MaxBytesByExtensionThenMime)
{
    // The limits are 99 and 10 times 1024 * 1024 bytes. An audio MIME type does not raise the
    // limit of notes.md, but it decides for a name without an extension, whatever its letter case.
    const struct
    {
        const char *name;
        const char *mime;
        qint64 limit;
    } cases[] = {
        {"song.mp3", "", 103'809'024},
        {"photo.png", "audio/mpeg", 10'485'760}, // the extension wins
        {"notes.md", "audio/wav", 10'485'760},
        {"noext", "AUDIO/ogg", 103'809'024},
        {"noext", "image/png", 10'485'760},
        {"noext", "", 10'485'760},
        {"clip.mov", "audio/x", 103'809'024},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatComposerLimits::maxBytesForFile(QString::fromUtf8(c.name), QString::fromUtf8(c.mime)), c.limit)
            << c.name << " " << c.mime;
}

TEST(ChatComposerLimits, PickerListsImagesDocumentsThenAudio)
{
    const QStringList list = ChatComposerLimits::pickerAllowedExtensions();
    // Positions count from zero, so 17 entries put "aac" at 16. Adding an extension changes this
    // count, and the index of "md" too if it goes in earlier.
    EXPECT_EQ(list.size(), 17);
    EXPECT_EQ(list.first(), QStringLiteral("jpg"));
    EXPECT_EQ(list.indexOf(QStringLiteral("md")), 9);
    EXPECT_EQ(list.last(), QStringLiteral("aac"));
}

} // namespace
} // namespace vexo
