/*
 * Checks the small pure functions behind images and wide tables in a reply: which image addresses
 * may be loaded, what file name an address gives, when a table counts as overflowing, and how a
 * thin scrollbar turns offsets into thumb positions and pointer moves back into offsets.
 */
#include "services/chat/render/chat_markdown_image_source.h"
#include "services/chat/render/chat_markdown_table_metrics.h"
#include "theme/vexo_theme_resources.h"
#include "utils/thin_scrollbar_metrics.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ChatMarkdownImageSource, OnlyHttpsAndBundledAssets)
{
    // The app's bundled pictures, as the window registers them.
    ensureVexoThemeResources();
    using Kind = ChatMarkdownImageSource::Kind;
    // Surrounding spaces are trimmed and the scheme matches in either case, but the address keeps
    // its spelling. Bundled paths work with or without the leading slash and must name an existing
    // resource. A path with ".." is refused even where it would lead to a real icon.
    const struct
    {
        const char *url;
        Kind kind;
        const char *address;
    } cases[] = {
        {"", Kind::none, ""},
        {"   ", Kind::none, ""},
        {" https://cdn.example/a/b.png ", Kind::network, "https://cdn.example/a/b.png"},
        {"HTTPS://cdn.example/x.png", Kind::network, "HTTPS://cdn.example/x.png"},
        {"http://cdn.example/x.png", Kind::refused, ""},
        {"https://", Kind::refused, ""},
        {"/assets/icons/vexo/album.svg", Kind::asset, ":/assets/icons/vexo/album.svg"},
        {"assets/icons/vexo/album.svg", Kind::asset, ":/assets/icons/vexo/album.svg"},
        {"assets/icons/vexo/missing.svg", Kind::refused, ""},
        {"assets/icons/../icons/vexo/album.svg", Kind::refused, ""},
        {"//evil.example/x.png", Kind::refused, ""},
        {"file:///etc/passwd", Kind::refused, ""},
        {"/etc/passwd", Kind::refused, ""},
        {"javascript:alert(1)", Kind::refused, ""},
        {"data:image/png;base64,AAAA", Kind::refused, ""},
        {"C:\\Windows\\x.png", Kind::refused, ""},
    };
    for (const auto &c : cases) {
        const ChatMarkdownImageSource source = resolveChatMarkdownImageSource(QString::fromUtf8(c.url));
        EXPECT_EQ(source.kind, c.kind) << c.url;
        EXPECT_EQ(source.address, QString::fromUtf8(c.address)) << c.url;
    }
}

TEST(ChatMarkdownImageSource, FileNameIsTheLastPathSegment)
{
    const struct
    {
        const char *url;
        // No value means the address has no last segment, as with a trailing slash or a bare host.
        // The query is not part of the name.
        std::optional<const char *> name;
    } cases[] = {
        {"https://a.example/p/q/photo.png?x=1", "photo.png"},
        {" https://a.example/photo.jpg ", "photo.jpg"},
        {"https://a.example/dir/", std::nullopt},
        {"https://a.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto name = fileNameFromChatMarkdownImageUrl(QString::fromUtf8(c.url));
        ASSERT_EQ(name.has_value(), c.name.has_value()) << c.url;
        if (name) {
            EXPECT_EQ(*name, QString::fromUtf8(*c.name)) << c.url;
        }
    }
}

TEST(ChatMarkdownTableMetrics, Overflow)
{
    EXPECT_FALSE(chatMarkdownTableOverflows(0));
    // Half a pixel of excess is still tolerated, so rounding in the layout does not bring up a
    // scrollbar.
    EXPECT_FALSE(chatMarkdownTableOverflows(0.5));
    EXPECT_TRUE(chatMarkdownTableOverflows(0.6));
}

TEST(ThinScrollbarMetrics, Thumb)
{
    // Viewport 300 over content 600: half the track, halfway along at the middle offset.
    ThinScrollbarThumb thumb = thinScrollbarThumb(300, 300, 300, 150, 48);
    EXPECT_DOUBLE_EQ(thumb.width, 150);
    EXPECT_DOUBLE_EQ(thumb.travel, 150);
    EXPECT_DOUBLE_EQ(thumb.left, 75);
    // A very wide table keeps the minimum thumb.
    thumb = thinScrollbarThumb(100, 10000, 100, 10000, 48);
    // By proportion the thumb would be about 1 wide, so it is raised to 48. That leaves 100 - 48 =
    // 52 of travel, all of it used at the largest offset.
    EXPECT_DOUBLE_EQ(thumb.width, 48);
    EXPECT_DOUBLE_EQ(thumb.left, 52);
    // A track narrower than the minimum gives a thumb of the whole track and no travel.
    thumb = thinScrollbarThumb(30, 100, 30, 50, 48);
    EXPECT_DOUBLE_EQ(thumb.width, 30);
    EXPECT_DOUBLE_EQ(thumb.left, 0);
    // With nothing to scroll the thumb has no width.
    EXPECT_DOUBLE_EQ(thinScrollbarThumb(300, 0, 300, 0, 48).width, 0);
}

TEST(ThinScrollbarMetrics, PressAndDragMapToOffsets)
{
    // A press maps its share of the track to the offset range: 150 of 300 gives half of 600.
    // Presses beyond either end are clamped.
    EXPECT_DOUBLE_EQ(thinScrollbarOffsetForPress(150, 300, 600), 300);
    EXPECT_DOUBLE_EQ(thinScrollbarOffsetForPress(-20, 300, 600), 0);
    EXPECT_DOUBLE_EQ(thinScrollbarOffsetForPress(400, 300, 600), 600);
    // A drag is scaled by range over travel: 10 * 600 / 100 = 60, added to the starting offset of
    // 100.
    EXPECT_DOUBLE_EQ(thinScrollbarOffsetForDrag(100, 10, 100, 600), 160);
    EXPECT_DOUBLE_EQ(thinScrollbarOffsetForDrag(590, 50, 100, 600), 600);
    EXPECT_DOUBLE_EQ(thinScrollbarOffsetForDrag(10, -50, 100, 600), 0);
    // With no travel the offset stays as it was, which also avoids a division by zero.
    EXPECT_DOUBLE_EQ(thinScrollbarOffsetForDrag(10, 50, 0, 600), 10);
}

} // namespace
} // namespace vexo
