#include "tests/net/image_cache/image_cache_test_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/record/meeting_transcript_list_view.h"

#include <QTest>
#include <QWidget>

#include <algorithm>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// Notes the rows each paint draws.
class NotingTranscriptList : public MeetingTranscriptListView
{
public:
    using MeetingTranscriptListView::MeetingTranscriptListView;
    QList<int> painted;

protected:
    void paintRow(QPainter &p, int row, const QRect &rect) override
    {
        painted.append(row);
        MeetingTranscriptListView::paintRow(p, row, rect);
    }
};

// The live transcript's lines show a speaker's picture once the window's image cache has it: one
// load per picture, the letter disc until then and when it fails, and only the lines of that
// speaker drawn again when it comes.
class TranscriptSpeakerPictureTest : public vexo::test::ImageCacheFixture
{
protected:
    void SetUp() override
    {
        ImageCacheFixture::SetUp();
        root = std::make_unique<QWidget>();
        root->resize(480, 600);
        new VexoThemeScope(root.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        images = new VexoImageCache(root.get(), &http(), diskCache()); // owned by root
        list = new NotingTranscriptList(root.get());
        list->setGeometry(root->rect());
    }

    void TearDown() override
    {
        root.reset();
        ImageCacheFixture::TearDown();
    }

    static MeetingSegment line(const QString &id, const QString &speaker, const QString &name, const QString &avatar)
    {
        MeetingSegment segment;
        segment.segmentId = id;
        segment.speakerId = speaker;
        segment.speakerName = name;
        if (!avatar.isEmpty())
            segment.speakerAvatar = avatar;
        segment.fixedText = QStringLiteral("A sentence of %1.").arg(name);
        segment.isComplete = true;
        return segment;
    }

    // The colour inside the row's avatar beside its letter, as the list shows it now.
    QColor avatarCentre(int row)
    {
        const QImage shown = list->viewport()->grab().toImage();
        const QRect rect = list->rowRect(row);
        const auto layout = MeetingTranscriptLinePainter::forWidget(list)->layout(
            std::get<MeetingSegment>(list->rows()[row]), rect.width(), true);
        const QPointF centre = QPointF(layout.avatar.left() + layout.avatar.width() / 6, layout.avatar.center().y()) + rect.topLeft();
        return shown.pixelColor(QPoint(int(centre.x()), int(centre.y())) * shown.devicePixelRatio());
    }

    std::unique_ptr<QWidget> root;
    VexoImageCache *images = nullptr;
    NotingTranscriptList *list = nullptr;
};

TEST_F(TranscriptSpeakerPictureTest, ASpeakersPictureLoadsOnceAndRedrawsOnlyThatSpeakersLines)
{
    // Trickled out, so the lines are drawn with their letters before it comes.
    const QString face = pictureUrl(QStringLiteral("/media/slow/face.png?delayMs=800"));
    const QString failing = pictureUrl(QStringLiteral("/media/failing/face.png"));
    list->setRows({line("s1", "spk-1", "ann", face), line("s2", "spk-2", "bob", QString()),
                   line("s3", "spk-1", "ann", QStringLiteral(" ") + face + QStringLiteral(" ")),
                   line("s4", "spk-3", "cy", failing)},
                  std::nullopt);
    root->show();
    const MeetingTranscriptLineStyle style = MeetingTranscriptLineStyle::of(list);
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 4 && !list->rowRect(3).isEmpty(); }));
    // Before the picture comes every line shows its letter disc.
    ASSERT_TRUE(waitUntil([&] { return images->networkRequests() >= 1; }));
    const QColor letterFill = avatarCentre(1);

    list->painted.clear();
    ASSERT_TRUE(waitUntil([&] {
        return !images->isLoading(VexoStableNetworkImage(face)) && !images->isLoading(VexoStableNetworkImage(failing));
    }));
    ASSERT_TRUE(waitUntil([&] { return list->painted.contains(0); }));
    QTest::qWait(100);
    // One load for the picture two lines share, one for the one that fails.
    EXPECT_EQ(images->networkRequests(), 2);
    QList<int> redrawn = list->painted;
    std::sort(redrawn.begin(), redrawn.end());
    redrawn.erase(std::unique(redrawn.begin(), redrawn.end()), redrawn.end());
    EXPECT_EQ(redrawn, (QList<int>{0, 2})) << "only the lines of the speaker whose picture came are drawn again";

    // The picture stands where the letter was; the others keep their discs.
    for (const int row : {0, 2}) {
        SCOPED_TRACE(row);
        const QColor centre = avatarCentre(row);
        EXPECT_NE(centre, style.avatarNeutralFill);
        EXPECT_NE(centre, style.avatarSoftFill);
        EXPECT_NE(centre, letterFill);
    }
    EXPECT_EQ(avatarCentre(1), letterFill);
    EXPECT_EQ(avatarCentre(3), letterFill) << "a picture that fails leaves the letter";
}

} // namespace
