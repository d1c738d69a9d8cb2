// The audio card's seek bar as it is drawn and pressed, in both reading directions.

#include "theme/vexo_theme_scope.h"
#include "widgets/meeting_detail/meeting_detail_audio_card.h"
#include "widgets/meeting_detail/meeting_audio_progress.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vexo {
namespace {

int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

std::string name(const QColor &c) { return c.name().toStdString(); }

// A window of the given style and direction holding one audio card at a quarter of a 100 s recording.
struct CardWindow
{
    CardWindow(VexoBrightness brightness, Qt::LayoutDirection direction, bool hasAudio)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(direction);
        window->resize(640, 120);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        MeetingDetailAudioCard::Inputs inputs;
        inputs.fallbackDuration = std::chrono::milliseconds(100'000);
        inputs.hasAudio = hasAudio;
        inputs.onSeek = [this](qint64 position) { seeks.append(position); };
        card = new MeetingDetailAudioCard(inputs, {MeetingAudioPhase::paused, 25'000, 100'000, std::nullopt}, window.get());
        window->layout()->addWidget(card);
        window->show();
        QTest::qWait(10);
        bar = card->findChild<MeetingAudioProgress *>(QStringLiteral("meeting-audio-progress"));
    }

    // The point on the track's centre line this share of the way from the start edge.
    [[nodiscard]] QPoint along(double share) const
    {
        const double thumb = vexoSpace(bar).insetControl();
        const double fromStart = thumb / 2 + (bar->width() - thumb) * share;
        const int x = int(bar->layoutDirection() == Qt::RightToLeft ? bar->width() - fromStart : fromStart);
        return {x, bar->height() / 2};
    }

    std::unique_ptr<QWidget> window;
    MeetingDetailAudioCard *card = nullptr;
    MeetingAudioProgress *bar = nullptr;
    QList<qint64> seeks;
};

struct Look
{
    const char *name;
    VexoBrightness brightness;
    Qt::LayoutDirection direction;
};

const Look kLooks[] = {
    {"light, left to right", VexoBrightness::light, Qt::LeftToRight},
    {"light, right to left", VexoBrightness::light, Qt::RightToLeft},
    {"dark, left to right", VexoBrightness::dark, Qt::LeftToRight},
    {"dark, right to left", VexoBrightness::dark, Qt::RightToLeft},
};

// The played quarter is the theme's accent from the start edge, the rest the plain track, and the
// thumb stands a quarter of the way along; never the platform's text-selection colour.
TEST(MeetingAudioProgress, ThePlayedPartIsTheAccentFromTheStartEdgeInEitherDirection)
{
    for (const Look &look : kLooks) {
        CardWindow ui(look.brightness, look.direction, true);
        ASSERT_NE(ui.bar, nullptr) << look.name;
        ASSERT_EQ(ui.bar->layoutDirection(), look.direction) << look.name;
        ASSERT_GT(ui.bar->width(), 200) << look.name;
        const QImage shot = ui.bar->grab().toImage();
        const QColor accent = vexo(ui.bar).actionAccent.toQColor();
        const QColor selection = ui.bar->palette().color(QPalette::Highlight);
        const QColor played = shot.pixelColor(ui.along(0.1));
        const QColor unplayed = shot.pixelColor(ui.along(0.7));
        const QColor endOfPlayed = shot.pixelColor(ui.along(0.2));
        EXPECT_LE(distance(played, accent), 12) << look.name << ": " << name(played) << " vs accent " << name(accent);
        EXPECT_LE(distance(endOfPlayed, accent), 12) << look.name << ": " << name(endOfPlayed);
        EXPECT_GE(distance(unplayed, accent), 60) << look.name << ": the unplayed side " << name(unplayed);
        if (distance(selection, accent) > 60) {
            EXPECT_GE(distance(played, selection), 60) << look.name;
        }
        // The thumb's inner dot, in the fill colour, sits at the play position.
        EXPECT_LE(distance(shot.pixelColor(ui.along(0.25)), accent), 12) << look.name;
        // Past the thumb the track is plain again.
        EXPECT_GE(distance(shot.pixelColor(ui.along(0.3)), accent), 60) << look.name;
    }
}

// A disabled bar (no recording) draws its played part in the tertiary text colour.
TEST(MeetingAudioProgress, ADisabledBarDrawsItsPlayedPartInTheTertiaryText)
{
    for (const Look &look : kLooks) {
        CardWindow ui(look.brightness, look.direction, false);
        ASSERT_NE(ui.bar, nullptr);
        EXPECT_FALSE(ui.bar->isEnabled());
        const QImage shot = ui.bar->grab().toImage();
        const QColor tertiary = vexo(ui.bar).textTertiary.toQColor();
        EXPECT_LE(distance(shot.pixelColor(ui.along(0.1)), tertiary), 12) << look.name;
        EXPECT_GE(distance(shot.pixelColor(ui.along(0.1)), vexo(ui.bar).actionAccent.toQColor()), 60) << look.name;
    }
}

// A press anywhere on the bar seeks there, measured from the start edge, and a drag keeps seeking;
// a disabled bar seeks nowhere.
TEST(MeetingAudioProgress, APressOrDragSeeksWhereThePointerIsFromTheStartEdge)
{
    for (const Look &look : kLooks) {
        CardWindow ui(look.brightness, look.direction, true);
        ASSERT_NE(ui.bar, nullptr);
        QTest::mousePress(ui.bar, Qt::LeftButton, {}, ui.along(0.8));
        ASSERT_EQ(ui.seeks.size(), 1) << look.name;
        EXPECT_NEAR(double(ui.seeks.last()), 80'000.0, 600.0) << look.name;
        QTest::mouseMove(ui.bar, ui.along(0.4));
        ASSERT_EQ(ui.seeks.size(), 2) << look.name;
        EXPECT_NEAR(double(ui.seeks.last()), 40'000.0, 600.0) << look.name;
        QTest::mouseRelease(ui.bar, Qt::LeftButton, {}, ui.along(0.4));
        EXPECT_EQ(ui.seeks.size(), 2) << look.name << ": no separate seek at the end of a drag";
        EXPECT_NEAR(ui.bar->fraction(), 0.4, 0.01) << look.name;

        CardWindow off(look.brightness, look.direction, false);
        QTest::mouseClick(off.bar, Qt::LeftButton, {}, off.along(0.8));
        EXPECT_TRUE(off.seeks.isEmpty()) << look.name;
    }
}

} // namespace
} // namespace vexo
