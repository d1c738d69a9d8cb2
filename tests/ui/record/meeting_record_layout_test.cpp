/*
 * Checks the recording view's layout and state rules from the bottom up. Plain column arithmetic
 * is tested on bare tokens first, then a live grid in a 960 by 600 window has its parts' geometry
 * read back and compared with sums of the same tokens. Banner, footer and title choices are tested
 * as functions of a surface state and the English texts. Last, the shell is built inside a themed
 * window to check when it rebuilds banners, what blocking hides and how its first frame looks.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_foundation.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_desktop_grid_layout.h"
#include "widgets/record/meeting_record_desktop_grid.h"
#include "widgets/record/meeting_record_desktop_shell.h"
#include "widgets/record/meeting_record_status_banners.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

TEST(MeetingDesktopGridLayoutTest, ColumnWidthsFollowTheTokens)
{
    const VexoFoundation tokens; // the built-in foundation: gutter 24, page gutter 20, card inset 16
    // Both widths fit columns of 73 with gutters of 24 between them: 12 * 73 + 11 * 24 = 1140, and
    // 4 * 73 + 3 * 24 = 364.
    EXPECT_EQ(MeetingDesktopGridLayout::widthForSpan(tokens, 12), 1140);
    EXPECT_EQ(MeetingDesktopGridLayout::interpretWidth(tokens), 364);
    // Zero needs its own answer: counting one gutter fewer than columns would give -24 here.
    EXPECT_EQ(MeetingDesktopGridLayout::widthForSpan(tokens, 0), 0);

    struct Case
    {
        double page;
        bool side;
        bool interpret;
        // Width of the main column's content, without its outsets. It never drops below 100 in
        // these cases: a 420 page with the side column would leave 392 - 20 - 389 = -17, and a 100
        // page alone 72 - 20 = 52.
        double main;
        // How far the content may run into the shell's end margin: the page gutter of 20 when the
        // main column stands alone or the side holds the interpretation, 0 for another side
        // column.
        double borrow;
        // Only one column touches the end edge, so the borrowed 20 goes to the main column when it
        // is alone and to the side column otherwise; the other one gets 0.
        double mainOutsetEnd;
        double sideOutsetEnd;
    };
    // The grid gets the page less the shell's start margin and its end margin less the borrow.
    const QList<Case> cases = {
        {960, false, false, 912, 20, 20, 0},  {960, true, true, 523, 20, 0, 20},  {960, true, false, 523, 0, 0, 0},
        {1280, false, false, 1232, 20, 20, 0}, {1280, true, true, 843, 20, 0, 20}, {1280, true, false, 843, 0, 0, 0},
        {420, true, true, 100, 20, 0, 20},    {100, false, false, 100, 20, 20, 0},
    };
    for (const Case &c : cases) {
        // The borrow comes first because the available width depends on it, and the layout must
        // then report the same borrow, or shell and grid would disagree about the end margin.
        const double borrow = MeetingDesktopGridLayout::shellRightMarginBorrow(tokens, c.side, c.interpret);
        // For a 960 page with the interpretation: 960 - 24 - (24 - 20) = 932. Taking off the
        // borrowed 20 and the side's 24 + 1 + 364 leaves the 523 of the table. Without the borrow
        // the grid gets 912 and the main column is still 523, so switching the side's content does
        // not shift the transcript.
        const double available = c.page - tokens.spaceSectionDefault - (tokens.spaceSectionDefault - borrow);
        const MeetingDesktopGridLayout layout = MeetingDesktopGridLayout::resolve(tokens, c.side, c.interpret, available);
        SCOPED_TRACE(testing::Message() << c.page << " side=" << c.side << " interpret=" << c.interpret);
        EXPECT_EQ(layout.mainColumnWidth, c.main);
        EXPECT_EQ(layout.rightMarginBorrow, c.borrow);
        EXPECT_EQ(layout.mainOutsetStart, 16);
        EXPECT_EQ(layout.mainOutsetEnd, c.mainOutsetEnd);
        EXPECT_EQ(layout.sideOutsetEnd, c.sideOutsetEnd);
        EXPECT_EQ(layout.hasSideColumn, c.side);
    }
}

// A grid in a themed 960 px window.
class RecordGridTest : public ::testing::Test
{
protected:
    // The theme scope is in place before the grid is built. No layout manages the grid, so its
    // geometry is set by hand and the expected positions are window coordinates. The window is
    // shown because isVisible() is false for any child of a hidden window.
    void SetUp() override
    {
        window.resize(960, 600);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        grid = new MeetingRecordDesktopGrid(&window);
        grid->setGeometry(window.rect());
        window.show();
    }
    QWidget window;
    // A child of the window, which deletes it.
    MeetingRecordDesktopGrid *grid = nullptr;
};

// Geometry is read straight after each setter, without running the event loop, so the setters have
// to lay the parts out at once.
TEST_F(RecordGridTest, TheMainColumnOverhangsIntoTheMarginsAndTheSideColumnKeepsItsSpan)
{
    const VexoFoundation &t = vexoFoundation(grid);
    const int gutter = int(t.spaceSectionDefault);
    const int page = int(t.spacePageGutter);
    const int inset = int(t.spaceInsetCard);
    const int top = int(t.spaceStackRelated);
    const int span = int(MeetingDesktopGridLayout::interpretWidth(t));
    auto *main = new QWidget;
    grid->setMain(main);
    // With gutter 24, page gutter 20 and inset 16 the content is 912 wide; the widget starts at 8
    // and is 912 + 16 + 20 = 948 wide, ending 4 short of the window.
    const int alone = 960 - 2 * gutter;
    EXPECT_EQ(main->geometry(), QRect(gutter - inset, top, alone + inset + page, 600 - top));
    auto *side = new QWidget;
    grid->setSide(side, true);
    // The same sum as in the arithmetic test, written out: 960 - 24 - 4 - (24 + 1 + 364) - 20 =
    // 523. The main widget keeps its start outset of 16 but has no end overhang any more.
    const int withSide = 960 - gutter - (gutter - page) - (gutter + 1 + span) - page;
    EXPECT_EQ(main->width(), withSide + inset);
    EXPECT_EQ(side->geometry().left(), gutter + withSide + 1 + gutter);
    EXPECT_EQ(side->width(), span + page);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the edge.
    EXPECT_EQ(side->geometry().right() + 1, 960 - gutter + page); // the scrollbar runs in the borrowed margin
    auto *floating = new QWidget;
    grid->setFloating(floating);
    // The floating panel starts where the side column does but keeps to the bare span, so it
    // leaves the borrowed margin to the scrollbar.
    EXPECT_EQ(floating->geometry(), QRect(gutter + withSide + 1 + gutter, top, span, 600 - top - int(t.spaceInsetControl)));
    grid->setSide(side, false); // the docked word panel: no borrow, no end overhang
    EXPECT_EQ(grid->endInset(), gutter);
    EXPECT_EQ(side->geometry().right() + 1, 960 - gutter);
    // The floating panel belongs to the interpretation column; docking another side column hides
    // it although it is still set.
    EXPECT_FALSE(floating->isVisible());
}

// The speaker bar under the transcript keeps off the window's bottom edge by the inset the
// floating word panel keeps beside it, so the two end on one line.
TEST_F(RecordGridTest, TheFooterEndsOnTheFloatingPanelsBottomLine)
{
    const VexoFoundation &t = vexoFoundation(grid);
    auto *main = new QWidget;
    grid->setMain(main);
    auto *footer = new QPushButton(QStringLiteral("Apply name"));
    grid->setMainFooter(footer);
    const int bottomLine = 600 - int(t.spaceInsetControl);
    EXPECT_EQ(footer->geometry().bottom() + 1, bottomLine);
    EXPECT_EQ(footer->height(), footer->sizeHint().height());
    // Above it: the column, a gap and the 1 px divider.
    EXPECT_EQ(main->geometry().bottom() + 1 + int(t.spaceStackRelated) + 1, footer->geometry().top());
    auto *side = new QWidget;
    auto *floating = new QWidget;
    grid->setSide(side, true);
    grid->setFloating(floating);
    // Adding the side and the floating panel must not move the footer, which is why its bottom
    // line is checked again afterwards.
    EXPECT_EQ(floating->geometry().bottom(), footer->geometry().bottom());
    EXPECT_EQ(footer->geometry().bottom() + 1, bottomLine);
}

// The page hands the grid its parts on every rebuild: the same parts again neither move nor
// repaint anything, while a part that asks for another size is laid out again by itself.
TEST_F(RecordGridTest, TheSamePartsAgainRepaintNothingAndAGrownFooterIsLaidOutAgain)
{
    // Counts paint events and draws nothing, so a repaint shows up even when the picture would be
    // the same.
    struct CountedPaints : QWidget
    {
        int paints = 0;
        void paintEvent(QPaintEvent *) override { ++paints; }
    };
    const VexoFoundation &t = vexoFoundation(grid);
    auto *main = new CountedPaints;
    auto *side = new QWidget;
    auto *footer = new QPushButton(QStringLiteral("Apply name"));
    auto *corner = new QPushButton(QStringLiteral("Mark"));
    const auto handAll = [&] {
        grid->setMain(main);
        grid->setSide(side, true);
        grid->setMainFooter(footer);
        grid->setMainCornerWidget(corner);
        // Null is a valid argument and stands for no floating panel.
        grid->setFloating(nullptr);
    };
    handAll();
    QTest::qWait(50);
    // Proves that the counter sees paints at all; without it the zero expected below could pass
    // for a widget that was never drawn.
    ASSERT_GT(main->paints, 0);
    const QRect mainAt = main->geometry();
    main->paints = 0;
    handAll();
    QTest::qWait(50);
    EXPECT_EQ(main->paints, 0);
    EXPECT_EQ(main->geometry(), mainAt);

    const int before = footer->height();
    // No grid setter is called here: the taller text changes the button's size hint, and the grid
    // has to react once events run. The footer grows upwards, so its bottom line stays and the
    // main column gives up the height.
    footer->setText(QStringLiteral("Apply name\nto every sentence\nof this speaker"));
    QTest::qWait(50);
    ASSERT_GT(footer->sizeHint().height(), before);
    EXPECT_EQ(footer->height(), footer->sizeHint().height());
    EXPECT_EQ(footer->geometry().bottom() + 1, 600 - int(t.spaceInsetControl));
    EXPECT_EQ(main->geometry().bottom() + 1 + int(t.spaceStackRelated) + 1, footer->geometry().top());
}

TEST_F(RecordGridTest, RightToLeftMirrorsTheOverhang)
{
    // Set on the window before the part is handed over; Qt passes the direction down to children
    // that have none of their own. Left to right the main widget spans 8 to 956, mirrored it spans
    // 4 to 952.
    window.setLayoutDirection(Qt::RightToLeft);
    auto *main = new QWidget;
    grid->setMain(main);
    const VexoFoundation &t = vexoFoundation(grid);
    EXPECT_EQ(main->geometry().right() + 1, 960 - int(t.spaceSectionDefault - t.spaceInsetCard)); // the start outset lies on the right
    EXPECT_EQ(main->geometry().left(), int(t.spaceSectionDefault - t.spacePageGutter)); // the end overhang, mirrored
}

// The neutral baseline: a default state yields no banner, so whatever a test sees comes from the
// fields it sets.
MeetingRecordSurfaceState recordLayoutSurfaceState()
{
    return {};
}

TEST(MeetingRecordStatusBannersTest, BannersStackInTheirOrderAndEachGroupShowsOne)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    // Taken after the locale is set, since the literal English strings below depend on it.
    const S s = texts.current();
    using Action = MeetingRecordBannerActionKind;

    MeetingRecordSurfaceState state = recordLayoutSurfaceState();
    EXPECT_TRUE(meetingRecordStatusBanners(s, state).isEmpty());

    // Four conditions give three banners, ordered input, storage, connection. The last two
    // conditions share the connection slot, where being offline wins.
    state.networkOffline = true;
    state.lowInputVolume = true;
    state.storageAlert = MeetingLocalStorageAlert::warning;
    state.asrDegraded = true; // hidden behind the offline banner
    QList<MeetingRecordBannerSpec> banners = meetingRecordStatusBanners(s, state);
    ASSERT_EQ(banners.size(), 3);
    EXPECT_EQ(banners[0].text, s.meetingLowVolumeBanner());
    EXPECT_EQ(banners[1].text, s.meetingStorageWarningBanner());
    EXPECT_EQ(banners[2].text, QStringLiteral("You’re offline. Recording continues."));
    EXPECT_EQ(banners[2].action, Action::retry);
    // A failed reconnect changes the wording in the same slot and adds no banner.
    state.reconnectFailed = true;
    EXPECT_EQ(meetingRecordStatusBanners(s, state)[2].text, QStringLiteral("Live features are still unavailable"));

    struct Case
    {
        // Applied to a fresh state for each case. Cases that set two fields show which one wins:
        // an unavailable microphone over low volume, and an unavailable service, which offers a
        // retry, over degraded recognition, which offers none.
        std::function<void(MeetingRecordSurfaceState &)> set;
        QString text;
        QString icon;
        VexoTone tone;
        Action action;
    };
    const QList<Case> cases = {
        {[](auto &st) { st.micInfoBannerText = QStringLiteral("Using USB mic"); }, QStringLiteral("Using USB mic"), "check",
         VexoTone::success, Action::none},
        {[](auto &st) { st.micSwitchedBannerText = QStringLiteral("Switched"); }, QStringLiteral("Switched"), "mic", VexoTone::warning,
         Action::none},
        {[](auto &st) { st.systemAudioUnavailable = true; }, s.meetingSystemAudioUnavailableBanner(), "speak-mute", VexoTone::warning,
         Action::openSettings},
        {[](auto &st) { st.micUnavailable = st.lowInputVolume = true; }, s.meetingMicUnavailableBanner(), "mic", VexoTone::warning,
         Action::none},
        {[](auto &st) { st.storageAlert = MeetingLocalStorageAlert::unknown; }, s.meetingStorageUnknownBanner(), "warning",
         VexoTone::warning, Action::none},
        {[](auto &st) { st.serviceUnavailable = st.asrDegraded = true; }, s.meetingRealtimeServiceUnavailableBanner(), "wifi-off",
         VexoTone::warning, Action::retry},
        {[](auto &st) { st.asrDegraded = true; }, s.meetingRealtimeServiceUnavailableBanner(), "wifi-off", VexoTone::warning,
         Action::none},
        {[](auto &st) { st.interpretDegraded = st.interpretEnabled = true; }, s.meetingRealtimeServiceUnavailableBanner(), "warning",
         VexoTone::warning, Action::none},
    };
    for (const Case &c : cases) {
        MeetingRecordSurfaceState one = recordLayoutSurfaceState();
        c.set(one);
        banners = meetingRecordStatusBanners(s, one);
        // Has to stop the test on failure, because banners[0] below would be out of range for an
        // empty list.
        ASSERT_EQ(banners.size(), 1) << c.text.toStdString();
        EXPECT_EQ(banners[0], (MeetingRecordBannerSpec{c.text, c.tone, c.icon, c.action}));
    }
    MeetingRecordSurfaceState quiet = recordLayoutSurfaceState();
    quiet.interpretDegraded = true; // interpretation off: nothing to say
    quiet.storageAlert = MeetingLocalStorageAlert::exhausted; // the blocking panel says it
    EXPECT_TRUE(meetingRecordStatusBanners(s, quiet).isEmpty());
}

TEST(MeetingRecordStatusBannersTest, FooterAndTitleFollowTheState)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    const S s = texts.current();
    MeetingRecordSurfaceState state;
    EXPECT_FALSE(meetingResolveTranscriptFooter(s, state).has_value());
    // Fields are added and never cleared from here on, so each new text also proves precedence: a
    // transient notice beats offline, which beats degraded recognition.
    state.asrDegraded = true;
    EXPECT_EQ(meetingResolveTranscriptFooter(s, state)->text, s.meetingRealtimeTranscriptPausedService());
    state.networkOffline = true;
    EXPECT_EQ(meetingResolveTranscriptFooter(s, state)->text,
              QStringLiteral("Live transcription paused and will resume when you reconnect."));
    state.transientFooterNotice = TranscriptFooterNotice{QStringLiteral("Back"), {}, true};
    EXPECT_EQ(meetingResolveTranscriptFooter(s, state)->text, QStringLiteral("Back"));

    struct Case
    {
        MeetingRecordPhase phase;
        std::optional<MeetingRecordBlockingKind> blocking;
        QString title;
    };
    // Finalizing and handoff override the phase, even idle; a denied permission does not, so a
    // paused meeting still reads as paused.
    const QList<Case> cases = {
        {MeetingRecordPhase::idle, std::nullopt, QStringLiteral("Recording")},
        {MeetingRecordPhase::connecting, std::nullopt, QStringLiteral("Recording")},
        {MeetingRecordPhase::recording, std::nullopt, QStringLiteral("Recording")},
        {MeetingRecordPhase::paused, std::nullopt, QStringLiteral("Paused")},
        {MeetingRecordPhase::paused, MeetingRecordBlockingKind::finalizing, QStringLiteral("Recording ended")},
        {MeetingRecordPhase::idle, MeetingRecordBlockingKind::handoff, QStringLiteral("Recording ended")},
        {MeetingRecordPhase::paused, MeetingRecordBlockingKind::permissionDenied, QStringLiteral("Paused")},
    };
    for (const Case &c : cases) {
        MeetingRecordSurfaceState titled;
        titled.phase = c.phase;
        titled.blockingKind = c.blocking;
        EXPECT_EQ(meetingResolveSubWindowTitle(s, titled), c.title);
    }
}

TEST(MeetingRecordDesktopShellTest, BannersAreRebuiltOnlyWhenTheyChangeAndTheBlockingPanelReplacesEverything)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    QWidget window;
    window.resize(960, 700);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    // Declared after the texts, the window is destroyed before them, and its scope with it.
    new WindowTextsScope(&window, texts); // owned by window
    auto *layout = new QVBoxLayout(&window);
    auto *shell = new MeetingRecordDesktopShell;
    layout->addWidget(shell);
    window.show();
    int retries = 0;
    const QList<MeetingRecordBannerSpec> banners = {{QStringLiteral("Offline"), VexoTone::warning, "wifi-off", MeetingRecordBannerActionKind::retry}};
    shell->setBanners(banners, [&](MeetingRecordBannerActionKind) { ++retries; });
    // Kept to compare by address: the same child after the second call means the stack was not
    // rebuilt. That call passes a new callback, so equal banner specs alone must be enough to keep
    // the widgets.
    QWidget *first = shell->bannerStack()->findChild<QWidget *>();
    ASSERT_NE(first, nullptr);
    shell->setBanners(banners, [&](MeetingRecordBannerActionKind) { ++retries; });
    EXPECT_EQ(shell->bannerStack()->findChild<QWidget *>(), first);
    EXPECT_TRUE(shell->bannerStack()->isVisible());
    shell->setBanners({}, {});
    EXPECT_FALSE(shell->bannerStack()->isVisible());

    auto *panel = new QWidget;
    // Setting the panel does not block yet; setBlocked swaps the panel and the grid, and
    // unblocking brings the same grid back.
    shell->setBlockingPanel(panel);
    shell->setBlocked(true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(shell->grid()->isVisible());
    shell->setBlocked(false);
    EXPECT_TRUE(shell->grid()->isVisible());
}

// The page builds its shell inside the themed window: the spacing and the border colour must hold
// from the first frame, not only after the first theme change.
TEST(MeetingRecordDesktopShellTest, AShellBuiltInsideItsWindowIsStyledAtOnce)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    // Each brightness gets its own window, so no shell ever sees a theme change and the styling
    // must come from construction.
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        QWidget window;
        window.resize(960, 700);
        new VexoThemeScope(&window, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, texts); // owned by window
        auto *shell = new MeetingRecordDesktopShell(&window);
        shell->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        const VexoSpaceMetrics space = vexoSpace(shell);
        ASSERT_NE(shell->tabs(), nullptr);
        const QPoint tabs = shell->tabs()->mapTo(shell, QPoint());
        EXPECT_EQ(tabs.x(), int(space.sectionDefault()));
        auto *border = shell->findChild<QWidget *>(QStringLiteral("meetingRecordTopBarBorder"));
        ASSERT_NE(border, nullptr);
        // The border's geometry is relative to its parent, so this difference holds only while
        // that parent's top edge is the shell's.
        EXPECT_EQ(tabs.y() - (border->geometry().bottom() + 1), int(space.insetControl()));
        const QImage line = border->grab().toImage();
        // The middle of the line is sampled in image pixels, which works at any device pixel
        // ratio, and rgb() leaves alpha out of the comparison. The call is qualified because the
        // using directive makes a bare vexo ambiguous between the namespace and the function.
        EXPECT_EQ(line.pixelColor(line.width() / 2, 0).rgb(), vexo::vexo(shell).borderDefault.toQColor().rgb());
    }
}

} // namespace
