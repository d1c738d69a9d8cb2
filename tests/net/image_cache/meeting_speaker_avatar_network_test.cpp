/*
 * Checks that a speaker's avatar swaps its letter for a downloaded picture and keeps the letter
 * when the download fails. SetUp puts the theme and the image cache under the root before an
 * avatar is created there. Each test then waits for the load to end and looks at what is visible
 * and, for a loaded picture, at the painted pixels.
 */
#include "tests/net/image_cache/image_cache_test_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/meeting_detail/meeting_speaker_avatar.h"

#include <QWidget>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// A speaker's picture comes through the window's image cache; until it has, and when it cannot,
// the letter avatar stands in.
class MeetingSpeakerAvatarNetworkTest : public vexo::test::ImageCacheFixture
{
protected:
    void SetUp() override
    {
        ImageCacheFixture::SetUp();
        root = std::make_unique<QWidget>();
        root->resize(200, 100);
        new VexoThemeScope(root.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        images = new VexoImageCache(root.get(), &http(), diskCache()); // owned by root
    }

    void TearDown() override
    {
        // Deletes the avatars and the image cache before the base fixture takes down what they
        // load through.
        root.reset();
        ImageCacheFixture::TearDown();
    }

    MeetingSpeakerAvatar *avatar(const QString &url)
    {
        auto *made = new MeetingSpeakerAvatar({.avatarUrl = url, .speakerId = QStringLiteral("spk-1"),
                                               .speakerName = QStringLiteral("ann")},
                                              root.get());
        // isVisible is true only when the parents are shown too, so the checks on the letter need
        // the root on screen.
        root->show();
        return made;
    }

    std::unique_ptr<QWidget> root;
    VexoImageCache *images = nullptr;
};

TEST_F(MeetingSpeakerAvatarNetworkTest, APictureThatLoadsReplacesTheLetter)
{
    // The address has a space at each end, so the picture loads only if they are trimmed.
    MeetingSpeakerAvatar *shown = avatar(QStringLiteral(" ") + baseUrl().toString() + QStringLiteral("/media/images/face.png "));
    ASSERT_TRUE(waitUntil([&] { return shown->showsPicture(); }));
    EXPECT_FALSE(shown->letterAvatar()->isVisible());
    // Drawn clipped to the circle: the corner keeps the window's ground, the centre shows the picture,
    // not the letter's fill.
    const QImage drawn = shown->grab().toImage();
    const QRgb centre = drawn.pixel(drawn.width() / 2, drawn.height() / 2);
    EXPECT_NE(drawn.pixel(0, 0), centre);
    EXPECT_NE(QColor(centre), shown->letterAvatar()->fillColor().toQColor());
}

TEST_F(MeetingSpeakerAvatarNetworkTest, APictureThatFailsLeavesTheLetter)
{
    MeetingSpeakerAvatar *shown = avatar(baseUrl().toString() + QStringLiteral("/media/failing/face.png"));
    // Both conditions are needed: isLoading is also false before the request starts, and would end
    // the wait too early on its own.
    ASSERT_TRUE(waitUntil([&] { return images->networkRequests() == 1 && !images->isLoading(VexoStableNetworkImage(
                                           baseUrl().toString() + QStringLiteral("/media/failing/face.png"))); }));
    EXPECT_FALSE(shown->showsPicture());
    EXPECT_TRUE(shown->letterAvatar()->isVisible());
    // The initial is capitalised from the name "ann".
    EXPECT_EQ(shown->letterAvatar()->initialsText()->text(), QStringLiteral("A"));
}

} // namespace
