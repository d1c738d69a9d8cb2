// The record page over a live session against the stand-in meeting service: what the top bar, the
// blocking panel, the banners, the speaker bar, the translation tab and the mark button show for
// the session's state. Offscreen; pictures when VEXO_SHOT_DIR names a folder.

#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/record/meeting_record_page.h"
#include "pages/record/meeting_record_window_session.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "common/preference_store.h"
#include "services/recording/meeting_mic_input_follower.h"
#include "services/recording/meeting_ui_refresh_coalescer.h"
#include "tests/net/recording/record_session_harness.h"
#include "tests/ui/record/record_dialog_support.h"
#include "theme/vexo_theme_scope.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_desktop_grid.h"
#include "widgets/record/meeting_word_interpret_floating_host.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>

namespace vexo {
namespace {

using test::RecordDialogWindow;
using test::waitUntil;

// What each widget it watches has painted.
struct PaintedRegions : QObject
{
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted[watched] += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QHash<QObject *, QRegion> painted;
};

class RecordPageOverSessionTest : public test::RecordSessionFixture
{
protected:
    void SetUp() override
    {
        test::RecordSessionFixture::SetUp();
        intl::initializeMessages(texts, QStringLiteral("en_US"));
        texts.setCurrentLocaleName(QStringLiteral("en_US"));
        window = std::make_unique<RecordDialogWindow>(brightness);
        new WindowTextsScope(window->window.get(), texts); // owned by the window
        window->window->resize(1180, 760);
    }
    void TearDown() override
    {
        window.reset();
        follower.reset();
        if (interpret) {
            interpret->dispose();
            client->setListener(session.get()); // the router goes before the session and its client
        }
        router.reset();
        interpret.reset();
        test::RecordSessionFixture::TearDown();
    }

    // A follower over scripted microphones: the picker answers `pickerAnswer`, every switch works.
    void makeFollower()
    {
        MeetingMicInputFollowerDeps deps;
        deps.clock = &clock;
        deps.devices = [this] { return microphones; };
        deps.refreshDevices = []() -> QCoro::Task<> { co_return; };
        deps.defaultInputId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("usb"); };
        deps.setPreferredInput = [this](AudioInputDevice device, bool) -> QCoro::Task<bool> {
            switchedTo.append(device.id);
            co_return true;
        };
        deps.recorderInput = [] { return std::optional<AudioInputDevice>(); };
        deps.isLive = [this] { return session->phase() == MeetingRecordPhase::recording; };
        deps.beginInputDetectGrace = [this] { session->onMicrophoneSwitched(); };
        deps.pick = [this](AudioInputDeviceList, std::optional<AudioInputDevice>,
                           std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> { co_return pickerAnswer; };
        const S texts = s();
        deps.switchedText = [texts](const QString &name) { return texts.meetingMicSwitchedBanner(name); };
        deps.reappearedText = [texts](const QString &back, const QString &current) {
            return texts.meetingMicDeviceReappearedBanner(back, current);
        };
        follower = std::make_unique<MeetingMicInputFollower>(std::move(deps));
    }

    MeetingRecordPage *makePage(std::optional<QString> scheduleTitle = std::nullopt,
                                MeetingLiveTranslationController *translation = nullptr,
                                RealtimeInterpretController *interpret = nullptr)
    {
        MeetingRecordPage::Environment environment;
        environment.translation = translation;
        environment.interpret = interpret;
        environment.follower = follower.get();
        environment.session = session.get();
        environment.clock = &clock;
        environment.scheduleTitle = std::move(scheduleTitle);
        environment.setWindowTitle = [this](const QString &title) { windowTitles.append(title); };
        environment.openPrivacySettings = [this] { ++privacySettingsOpened; };
        // Read by every rebuild of the page and every refresh of its top bar.
        environment.systemAudioUnavailable = [this] {
            ++stateReads;
            return false;
        };
        environment.startOnShow = false;
        auto *page = new MeetingRecordPage(std::move(environment), window->window.get());
        window->fill(page);
        return page;
    }
    // The page with the interpretation on the session's stream, as the recording window wires it.
    MeetingRecordPage *makeInterpretPage()
    {
        interpret = std::make_unique<RealtimeInterpretController>(
            std::make_shared<PreferenceStore>(support.filePath(QStringLiteral("interpret.json"))));
        router = std::make_unique<MeetingRecordWsRouter>();
        bindMeetingRecordControllers(*router, *session, *client, nullptr, interpret.get());
        return makePage(std::nullopt, nullptr, interpret.get());
    }
    // The newest block the interpretation holds, with its text: a sentence lands as a new block or
    // a new line of the newest.
    [[nodiscard]] QString newestBlock() const
    {
        const QStringList order = interpret->blockOrder();
        return order.isEmpty() ? QString() : order.constLast() + QLatin1Char('|') + interpret->block(order.constLast())->content;
    }
    // Sentences until the transcript list scrolls, each followed to the end.
    void recordUntilTheListScrolls(MeetingRecordPage *page)
    {
        for (int i = 0; i < 40 && page->transcriptList()->verticalScrollBar()->maximum() == 0; ++i) {
            ASSERT_TRUE(recordSegments(1));
            page->rebuild(true);
            RecordDialogWindow::settle();
        }
    }
    [[nodiscard]] S s() const { return windowTexts(window->window.get()); }
    [[nodiscard]] const QList<MeetingSegment> &segments() const { return session->transcript().segments; }
    // What the coalescer would do after its 80 ms.
    void redraw(MeetingRecordPage *page)
    {
        page->rebuild();
        RecordDialogWindow::settle();
    }
    void shot(MeetingRecordPage *page, const QString &name)
    {
        const QString folder = qEnvironmentVariable("VEXO_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        RecordDialogWindow::settle();
        QTest::qWait(100);
        const QString suffix = brightness == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(page->grab().save(QDir(folder).filePath(name + QLatin1Char('-') + suffix + QStringLiteral(".png"))));
    }
    [[nodiscard]] static QStringList bannerTitles(MeetingRecordPage *page)
    {
        QStringList titles;
        for (const MeetingRecordBannerSpec &banner : page->shell()->banners())
            titles << banner.text;
        return titles;
    }

    AudioInputDeviceList microphones{{QStringLiteral("usb"), QStringLiteral("USB Mic")},
                                     {QStringLiteral("desk"), QStringLiteral("Desk Mic")}};
    std::optional<AudioInputDevice> pickerAnswer;
    QStringList switchedTo;
    std::unique_ptr<MeetingMicInputFollower> follower;
    // The interpretation on the session's stream, as the recording window wires it.
    std::unique_ptr<MeetingRecordWsRouter> router;
    std::unique_ptr<RealtimeInterpretController> interpret;
    VexoBrightness brightness = VexoBrightness::light;
    MessageFacility texts;
    std::unique_ptr<RecordDialogWindow> window;
    QStringList windowTitles;
    int privacySettingsOpened = 0;
    int stateReads = 0;
};

TEST_F(RecordPageOverSessionTest, TheTopBarFollowsTheSessionAndTheTitleFollowsPause)
{
    MeetingRecordPage *page = makePage();
    MeetingRecordDesktopTopBar *bar = page->topBar();
    ASSERT_EQ(page->shell()->topBar(), bar);
    EXPECT_EQ(bar->titleText(), s().meetingRecordingTitle());
    EXPECT_FALSE(bar->linkedBadgeShown());
    EXPECT_FALSE(bar->systemAudioChipShown());

    ASSERT_TRUE(startRecording());
    redraw(page);
    EXPECT_EQ(bar->pauseButton()->label(), s().meetingPause());
    EXPECT_TRUE(bar->systemAudioChipShown());
    session->onDuration(3'723'000);
    redraw(page);
    EXPECT_EQ(bar->timeText(), QStringLiteral("01:02:03"));
    // The level strip moves with the captured frames and drops back when capture stops.
    const VoiceprintLevelArray floor = session->waveLevels().levels();
    capture.volume = 80;
    capture.feed(3);
    EXPECT_NE(session->waveLevels().levels(), floor);
    EXPECT_EQ(bar->waveform()->state(), VexoVoiceprintWaveformState::recording);
    shot(page, QStringLiteral("page-recording"));

    RecordDialogWindow::click(bar->pauseButton());
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    redraw(page);
    EXPECT_EQ(bar->titleText(), s().meetingRecordingPausedTitle());
    EXPECT_EQ(bar->pauseButton()->label(), s().meetingResume());
    EXPECT_EQ(page->lastWindowTitle(), s().translationPaused());
    EXPECT_EQ(windowTitles.last(), s().translationPaused());
    shot(page, QStringLiteral("page-paused"));

    RecordDialogWindow::click(bar->pauseButton());
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }));
    redraw(page);
    EXPECT_EQ(bar->titleText(), s().meetingRecordingTitle());
    EXPECT_EQ(windowTitles.last(), s().meetingRecordingTitle());
}

// The time text follows the recorder once a second; a new second changes that text only, so
// neither the page nor its top bar is built again for it.
TEST_F(RecordPageOverSessionTest, TheTimeTicksEachSecondWithoutRebuildingThePage)
{
    MeetingRecordPage *page = makePage();
    MeetingRecordDesktopTopBar *bar = page->topBar();
    ASSERT_TRUE(startRecording());
    capture.feed(7); // 2240 ms of audio
    clock.advanceBy(200);
    redraw(page);
    const int reads = stateReads;

    session->onDuration(3'723'000);
    EXPECT_EQ(bar->timeText(), QStringLiteral("01:02:03"));
    QTimer tick;
    startMeetingRecordDurationTick(tick, *session, capture);
    EXPECT_TRUE(waitUntil([&] { return bar->timeText() == QStringLiteral("00:00:02"); }, 3000)) << bar->timeText().toStdString();
    clock.advanceBy(MeetingUiRefreshCoalescer::minIntervalMs * 2);
    RecordDialogWindow::settle();
    EXPECT_EQ(stateReads, reads);

    // Anything else of the session still reaches the page.
    RecordDialogWindow::click(bar->pauseButton());
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    clock.advanceBy(MeetingUiRefreshCoalescer::minIntervalMs * 2);
    RecordDialogWindow::settle();
    EXPECT_GT(stateReads, reads);
    EXPECT_EQ(bar->titleText(), s().meetingRecordingPausedTitle());
    EXPECT_EQ(page->lastWindowTitle(), s().translationPaused());
}

// A new sentence repaints the transcript list, which paints the canvas under its rows itself: the
// shell and the widgets between it and the list are not painted again for it, and the list's empty
// part still shows the shell's canvas.
TEST_F(RecordPageOverSessionTest, ANewSentenceRepaintsTheListAloneOverTheSameCanvas)
{
    struct Paints : QObject
    {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                ++counts[watched];
                painted[watched] += static_cast<QPaintEvent *>(event)->region();
            }
            return false;
        }
        QHash<QObject *, int> counts;
        QHash<QObject *, QRegion> painted;
    };
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments(1));
    redraw(page);
    RecordDialogWindow::settle();
    QWidget *viewport = page->transcriptList()->viewport();
    Paints paints;
    for (QWidget *w : {static_cast<QWidget *>(page), static_cast<QWidget *>(page->shell()),
                       static_cast<QWidget *>(page->shell()->grid()), static_cast<QWidget *>(page->transcriptColumn()),
                       viewport})
        w->installEventFilter(&paints);
    ASSERT_TRUE(recordSegments(1));
    redraw(page);
    RecordDialogWindow::settle();
    EXPECT_GT(paints.counts.value(viewport), 0);
    EXPECT_EQ(paints.counts.value(page->shell()->grid()), 0);
    EXPECT_EQ(paints.counts.value(page->transcriptColumn()), 0);
    // The page and the shell repaint under the level meter only, never under the list.
    for (QWidget *beneath : {static_cast<QWidget *>(page), static_cast<QWidget *>(page->shell())}) {
        const QRect list(viewport->mapTo(beneath, QPoint(0, 0)), viewport->size());
        EXPECT_FALSE(paints.painted.value(beneath).intersects(list)) << beneath->metaObject()->className();
    }

    const QImage picture = viewport->grab().toImage();
    const QColor canvas = vexoScaffoldCanvasColor(page).toQColor();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 4).rgb(), canvas.rgb());
}

// The mark button floats over the transcript's bottom corner, where the newest sentences land, and
// its shadow is see-through. The list beneath paints its own canvas, so when the button repaints
// (marked, or a new sentence under it) only the list repaints beneath it, never the column, grid,
// shell or page.
TEST_F(RecordPageOverSessionTest, TheMarkButtonRepaintsOverTheListAlone)
{
    using Paints = PaintedRegions;
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    auto *list = page->transcriptList();
    // Enough sentences that the list scrolls and its newest rows lie under the button.
    for (int i = 0; i < 40 && list->verticalScrollBar()->maximum() == 0; ++i) {
        ASSERT_TRUE(recordSegments(1));
        redraw(page);
    }
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    RecordDialogWindow::settle();
    MeetingMarkFab *fab = page->markFab();
    QWidget *viewport = list->viewport();
    ASSERT_TRUE(fab->isVisible());
    // The button's place in another widget of the window, whichever its parent.
    const auto buttonIn = [fab](QWidget *w) {
        return QRect(w->mapFrom(w->window(), fab->mapTo(fab->window(), QPoint(0, 0))), fab->size());
    };
    // Whole inside the list, so nothing of it is cut off.
    EXPECT_TRUE(viewport->rect().contains(buttonIn(viewport)));
    const QRect inPage = buttonIn(page);

    const QList<QWidget *> beneath{page, page->shell(), page->shell()->grid(), page->transcriptColumn()};
    const auto expectOnlyTheListBeneath = [&](const Paints &paints) {
        EXPECT_TRUE(paints.painted.value(viewport).intersects(buttonIn(viewport)));
        for (QWidget *w : beneath)
            EXPECT_FALSE(paints.painted.value(w).intersects(buttonIn(w))) << w->metaObject()->className();
    };
    {
        SCOPED_TRACE("a new sentence");
        Paints paints;
        for (QWidget *w : beneath + QList<QWidget *>{viewport})
            w->installEventFilter(&paints);
        ASSERT_TRUE(recordSegments(1));
        redraw(page);
        RecordDialogWindow::settle();
        expectOnlyTheListBeneath(paints);
    }
    {
        SCOPED_TRACE("the moment marked");
        Paints paints;
        for (QWidget *w : beneath + QList<QWidget *>{viewport, fab})
            w->installEventFilter(&paints);
        hub().setAnswerMarks(true);
        RecordDialogWindow::click(fab->button());
        ASSERT_TRUE(waitUntil([&] { return !session->markInFlight(); }));
        redraw(page);
        RecordDialogWindow::settle();
        ASSERT_TRUE(fab->marked());
        EXPECT_FALSE(paints.painted.value(fab).isEmpty());
        expectOnlyTheListBeneath(paints);
    }
    // It stands where it stood.
    EXPECT_EQ(buttonIn(page), inPage);
}

// The level meter moves with every captured frame and a list's scrollbar with every step of a
// glide; both are see-through, so what lies beneath them repaints too. The shell paints its canvas
// whole, so the repaint stops there: the page and the window beneath are not painted for them, and
// the canvas still shows around the meter.
TEST_F(RecordPageOverSessionTest, TheLevelMeterAndTheScrollbarRepaintOverTheShellAlone)
{
    using Paints = PaintedRegions;
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    auto *list = page->transcriptList();
    QScrollBar *bar = list->verticalScrollBar();
    for (int i = 0; i < 40 && bar->maximum() == 0; ++i) {
        ASSERT_TRUE(recordSegments(1));
        redraw(page);
    }
    ASSERT_GT(bar->maximum(), 0);
    RecordDialogWindow::settle();
    ASSERT_TRUE(bar->isVisible());
    QWidget *meter = page->topBar()->waveform();
    QWidget *shell = page->shell();
    QWidget *top = window->window.get();

    struct Case
    {
        const char *name;
        QWidget *moved;
        std::function<void()> move;
    };
    const QList<Case> cases{
        {"a captured frame", meter, [this] {
             capture.volume = 90;
             capture.feed(1);
             capture.volume = 20;
             capture.feed(1);
         }},
        {"a step of the list's scrollbar", bar, [bar] { bar->setValue(bar->value() - 24); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Paints paints;
        for (QWidget *w : {top, static_cast<QWidget *>(page), shell, c.moved})
            w->installEventFilter(&paints);
        c.move();
        RecordDialogWindow::settle();
        const QRect movedInShell(c.moved->mapTo(shell, QPoint(0, 0)), c.moved->size());
        EXPECT_FALSE(paints.painted.value(c.moved).isEmpty()) << "it repainted";
        EXPECT_TRUE(paints.painted.value(shell).intersects(movedInShell));
        EXPECT_TRUE(paints.painted.value(page).isEmpty()) << ::testing::PrintToString(paints.painted.value(page).boundingRect());
        EXPECT_TRUE(paints.painted.value(top).isEmpty()) << ::testing::PrintToString(paints.painted.value(top).boundingRect());
    }

    // Beside the meter, in the top bar's row, the shell's canvas shows.
    const QImage picture = page->grab().toImage();
    const QPoint besideMeter = meter->mapTo(page, QPoint(-2, meter->height() / 2));
    const QColor canvas = vexoScaffoldCanvasColor(page).toQColor();
    EXPECT_EQ(picture.pixelColor(besideMeter).rgb(), canvas.rgb());
}

// The list follows a new sentence to its end with a short animation, under the floating mark
// button: each frame moves the pixels already drawn, so the sentences at the top of the list, far
// from the new one and from the button, are not painted again.
TEST_F(RecordPageOverSessionTest, FollowingANewSentenceUnderTheMarkButtonMovesTheDrawnSentences)
{
    struct Paints : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
        QRegion painted;
    };
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    auto *list = page->transcriptList();
    QScrollBar *bar = list->verticalScrollBar();
    // Each sentence is drawn as the coalesced rebuild draws it, asking the list to follow.
    const auto follow = [page] {
        page->rebuild(true);
        RecordDialogWindow::settle();
    };
    recordUntilTheListScrolls(page);
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    RecordDialogWindow::settle();
    ASSERT_TRUE(page->markFab()->isVisible());
    QWidget *viewport = list->viewport();
    const QRect top(0, 0, viewport->width(), viewport->height() / 3);

    Paints paints;
    viewport->installEventFilter(&paints);
    const int before = bar->maximum();
    ASSERT_TRUE(recordSegments(1));
    follow();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > before && bar->value() == bar->maximum(); }));
    RecordDialogWindow::settle();
    viewport->removeEventFilter(&paints);
    EXPECT_FALSE(paints.painted.isEmpty());
    EXPECT_FALSE(paints.painted.intersects(top)) << "painted " << paints.painted.boundingRect().top() << " to "
                                                 << paints.painted.boundingRect().bottom() << " of " << viewport->height();
}

// Each step of the glide to a new sentence moves a whole column's pixels: the live columns glide
// in at most one step per 33 ms over the 200 ms, and still end exactly at the end.
TEST_F(RecordPageOverSessionTest, FollowingNewSentencesGlidesToTheEndInFewSteps)
{
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    auto *list = page->transcriptList();
    QScrollBar *bar = list->verticalScrollBar();
    recordUntilTheListScrolls(page);
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    RecordDialogWindow::settle();

    // Several sentences at once: a long way down, which an unpaced glide takes in a step per tick.
    const int before = bar->maximum();
    ASSERT_TRUE(recordSegments(4));
    QList<int> steps;
    const QMetaObject::Connection counting = QObject::connect(bar, &QScrollBar::valueChanged, [&steps](int value) { steps.append(value); });
    page->rebuild(true);
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > before && bar->value() == bar->maximum() && !list->autoScrolling(); }));
    QObject::disconnect(counting);
    ASSERT_GT(bar->maximum() - before, 100) << "the sentences reach far enough down to need many steps unpaced";
    EXPECT_GE(steps.size(), 2) << "a glide, not a jump to the end";
    // One step at the start and one per 33 ms of the 200 ms, then the end itself.
    const int mostSteps = VexoVirtualList::kFollowAnimationMs / MeetingRecordPage::kLiveFollowStepMs + 2;
    EXPECT_LE(steps.size(), mostSteps) << "steps at " << ::testing::PrintToString(steps);
    EXPECT_TRUE(std::is_sorted(steps.cbegin(), steps.cend()));
    EXPECT_EQ(steps.value(steps.size() - 1), bar->maximum());
}

// Each step of a glide moves a whole column's pixels, so the steps come at most every 33 ms; the
// thread wakes for those steps only, not also at the 60 ticks a second of the animation clock
// in between, which would move nothing.
TEST_F(RecordPageOverSessionTest, AGlideWakesTheThreadOnlyForItsSteps)
{
    struct Timers : QObject
    {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Timer)
                fired << QString::fromLatin1(watched->metaObject()->className());
            return false;
        }
        QStringList fired;
    };
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    auto *list = page->transcriptList();
    QScrollBar *bar = list->verticalScrollBar();
    recordUntilTheListScrolls(page);
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum() && !list->autoScrolling(); }));
    RecordDialogWindow::settle();

    const int before = bar->maximum();
    ASSERT_TRUE(recordSegments(4));
    QList<int> steps;
    const QMetaObject::Connection counting = QObject::connect(bar, &QScrollBar::valueChanged, [&steps](int value) { steps.append(value); });
    Timers timers;
    qApp->installEventFilter(&timers);
    page->rebuild(true);
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > before && bar->value() == bar->maximum() && !list->autoScrolling(); }));
    qApp->removeEventFilter(&timers);
    QObject::disconnect(counting);
    ASSERT_GE(steps.size(), 2) << "a glide, not a jump to the end";
    EXPECT_EQ(steps.value(steps.size() - 1), bar->maximum());
    // A timer for each step, the one that starts the glide and one that ends it; the scrollbar's
    // own timer, which follows each value it is given, is the steps' and not counted.
    const qsizetype woken = timers.fired.size() - timers.fired.count(QStringLiteral("QScrollBar"));
    EXPECT_LE(woken, steps.size() + 2) << steps.size() << " steps, timers: " << timers.fired.join(QLatin1Char(' ')).toStdString();
}

// The page is rebuilt for every sentence and status change of a long meeting; the interpretation
// column takes the meeting's blocks again only when one arrived or changed, instead of copying and
// comparing all of them at each rebuild, and still shows each block as it grows.
TEST_F(RecordPageOverSessionTest, RebuildsHandTheInterpretationColumnItsBlocksOnlyWhenTheyChanged)
{
    MeetingRecordPage *page = makeInterpretPage();
    ASSERT_TRUE(startRecording());
    redraw(page);
    ASSERT_TRUE(page->interpretColumn());
    MeetingInterpretBlockList *list = page->interpretColumn()->list();

    const int feedsBefore = list->blockFeeds();
    const quint64 revisionBefore = interpret->blocksRevision();
    int rebuilds = 0;
    for (int sentence = 0; sentence < 4; ++sentence) {
        const QString before = newestBlock();
        ASSERT_TRUE(recordSegments(1));
        ASSERT_TRUE(waitUntil([&] { return newestBlock() != before; })) << "no block for the sentence";
        for (int i = 0; i < 3; ++i, ++rebuilds)
            redraw(page);
    }
    const int feeds = list->blockFeeds() - feedsBefore;
    EXPECT_LE(feeds, int(interpret->blocksRevision() - revisionBefore)) << feeds << " feeds over " << rebuilds << " rebuilds";
    EXPECT_GE(feeds, 1);
    ASSERT_EQ(list->blockCount(), interpret->blockOrder().size());

    // A sentence that adds a line to the newest block still grows its card (a full block takes
    // no more lines: the next sentence opens another).
    bool grown = false;
    for (int sentence = 0; sentence < 4 && !grown; ++sentence) {
        const QString newest = interpret->blockOrder().constLast();
        ASSERT_TRUE(waitUntil([&] { return !list->growing(); }));
        const double height = list->cardHeight(newest);
        const QString content = interpret->block(newest)->content;
        const QString before = newestBlock();
        ASSERT_TRUE(recordSegments(1));
        ASSERT_TRUE(waitUntil([&] { return newestBlock() != before; }));
        redraw(page);
        if (interpret->block(newest)->content == content)
            continue;
        ASSERT_TRUE(waitUntil([&] { return !list->growing(); }));
        EXPECT_GT(list->cardHeight(newest), height);
        grown = true;
    }
    EXPECT_TRUE(grown) << "no sentence added a line to a block";
}

// A card grows over 220 ms when a sentence adds a line to its block. Each step lays the card out,
// repaints it and moves the rows under it, so the steps come at most every 33 ms, not at 60 a
// second; the card still reaches its new height.
TEST_F(RecordPageOverSessionTest, AnInterpretationCardGrowsInAtMostAStepPer33Ms)
{
    MeetingRecordPage *page = makeInterpretPage();
    ASSERT_TRUE(startRecording());
    redraw(page);
    ASSERT_TRUE(page->interpretColumn());
    MeetingInterpretBlockList *list = page->interpretColumn()->list();
    ASSERT_TRUE(recordSegments(1));
    ASSERT_TRUE(waitUntil([&] { return !interpret->blockOrder().isEmpty(); }));
    redraw(page);

    bool grown = false;
    for (int sentence = 0; sentence < 4 && !grown; ++sentence) {
        ASSERT_TRUE(waitUntil([&] { return !list->growing(); }));
        const QString newest = interpret->blockOrder().constLast();
        const double height = list->cardHeight(newest);
        const QString content = interpret->block(newest)->content;
        const QString before = newestBlock();
        ASSERT_TRUE(recordSegments(1));
        ASSERT_TRUE(waitUntil([&] { return newestBlock() != before; }));
        if (interpret->block(newest)->content == content)
            continue; // a new block: no card grew
        page->rebuild();
        // Every height the card shows on its way, looked at after each pass of the event loop.
        QList<double> shown{height};
        QElapsedTimer spent;
        spent.start();
        while ((list->growing() || list->cardHeight(newest) == height) && spent.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (list->cardHeight(newest) != shown.constLast())
                shown.append(list->cardHeight(newest));
        }
        EXPECT_FALSE(list->growing());
        EXPECT_GT(list->cardHeight(newest), height);
        const qsizetype steps = shown.size() - 1;
        EXPECT_LE(steps, MeetingInterpretBlockList::kGrowMs / MeetingInterpretBlockList::kGrowStepMs + 2)
            << ::testing::PrintToString(shown);
        grown = true;
    }
    EXPECT_TRUE(grown) << "no sentence added a line to a block";
}

TEST_F(RecordPageOverSessionTest, AScheduledMeetingKeepsItsTitleAndShowsTheLinkedBadge)
{
    MeetingRecordPage *page = makePage(QStringLiteral("Weekly product sync"));
    ASSERT_TRUE(startRecording());
    (void)session->pauseRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    redraw(page);
    EXPECT_EQ(page->topBar()->titleText(), QStringLiteral("Weekly product sync"));
    EXPECT_TRUE(page->topBar()->linkedBadgeShown());
}

TEST_F(RecordPageOverSessionTest, TheTopBarsButtonsShowTheirWholeLabels)
{
    MeetingRecordPage *page = makePage(QStringLiteral("Weekly product sync"));
    ASSERT_TRUE(startRecording());
    redraw(page);
    for (VexoButton *button : {page->topBar()->pauseButton(), page->topBar()->stopButton()}) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->label().toStdString();
        EXPECT_EQ(button->shownLabel(), button->label());
    }
    // The compact tab row keeps both labels whole whichever tab is selected.
    for (const MeetingArtifactTab tab : {MeetingArtifactTab::translation, MeetingArtifactTab::transcript}) {
        page->selectTab(tab);
        RecordDialogWindow::settle();
        VexoSegmentedControl *tabs = page->shell()->tabs();
        ASSERT_NE(tabs, nullptr);
        EXPECT_GE(tabs->width(), tabs->sizeHint().width());
    }
}

TEST_F(RecordPageOverSessionTest, AStartWithoutAMicrophoneShowsThePermissionPanelWithItsOwnWords)
{
    entry.outcome = MeetingEntryCheckOutcome::microphoneDenied;
    MeetingRecordPage *page = makePage();
    (void)session->runEntryGateAndStart();
    ASSERT_TRUE(waitUntil([&] { return session->blockingKind() == MeetingRecordBlockingKind::permissionDenied; }));
    redraw(page);
    EXPECT_TRUE(page->shell()->blocked());
    MeetingRecordBlockingPanel *panel = page->blockingPanel();
    ASSERT_EQ(page->shell()->blockingPanel(), panel);
    const QStringList shown = panel->shownTexts();
    EXPECT_TRUE(shown.contains(s().meetingPermissionDeniedTitle())) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(s().meetingPermissionDeniedMessage()));
    EXPECT_TRUE(shown.contains(s().meetingPermissionDeniedDetail()));
    EXPECT_FALSE(shown.contains(s().meetingHandoffTitle()));
    ASSERT_NE(panel->primaryButton(), nullptr);
    ASSERT_NE(panel->secondaryButton(), nullptr);
    EXPECT_EQ(panel->primaryButton()->label(), s().meetingPermissionOpenSettings());
    EXPECT_EQ(panel->secondaryButton()->label(), s().meetingPermissionSkip());
    shot(page, QStringLiteral("page-permission"));
    RecordDialogWindow::click(panel->primaryButton());
    EXPECT_EQ(privacySettingsOpened, 1);
    EXPECT_EQ(session->blockingKind(), MeetingRecordBlockingKind::permissionDenied);
    RecordDialogWindow::click(panel->secondaryButton());
    ASSERT_TRUE(waitUntil([&] { return !leaves.isEmpty(); }));
    EXPECT_EQ(leaves.last().needSave, 0);
}

TEST_F(RecordPageOverSessionTest, TheInputBannersFollowTheSession)
{
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    capture.volume = 2;
    capture.feed(int(LowVolumeAudioMonitor::minLowFrames));
    ASSERT_TRUE(session->lowInputVolume());
    redraw(page);
    EXPECT_EQ(bannerTitles(page), QStringList{s().meetingLowVolumeBanner()});
    session->setMicUnavailable(true);
    redraw(page);
    EXPECT_EQ(bannerTitles(page), QStringList{s().meetingMicUnavailableBanner()});
}

TEST_F(RecordPageOverSessionTest, ChoosingAMicrophoneSwitchesItAndShowsTheSwitchBannerForSixSeconds)
{
    makeFollower();
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    QCoro::waitFor(follower->beginRecording());
    redraw(page);
    QWidget *select = page->topBar()->micSelect();
    ASSERT_TRUE(select->isVisible());
    EXPECT_EQ(page->topBar()->micSelectLabel(), s().meetingMicInputLabeled(QStringLiteral("USB Mic")));

    pickerAnswer = microphones[1];
    RecordDialogWindow::click(select);
    ASSERT_TRUE(waitUntil([&] { return switchedTo == QStringList{QStringLiteral("desk")}; }));
    redraw(page);
    EXPECT_EQ(page->topBar()->micSelectLabel(), s().meetingMicInputLabeled(QStringLiteral("Desk Mic")));
    ASSERT_FALSE(page->shell()->banners().isEmpty());
    EXPECT_EQ(page->shell()->banners().first().text, s().meetingMicSwitchedBanner(QStringLiteral("Desk Mic")));
    EXPECT_EQ(page->shell()->banners().first().tone, VexoTone::warning);
    shot(page, QStringLiteral("page-mic-switched"));

    clock.advanceBy(MeetingMicInputFollower::kBannerMs);
    redraw(page);
    EXPECT_TRUE(page->shell()->banners().isEmpty());
}

TEST_F(RecordPageOverSessionTest, TheSpeakerBarOffersTheCandidatesUnderTheTranscriptOnly)
{
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    ASSERT_TRUE(waitUntil([&] { return !session->speakerRename().candidates().isEmpty(); }));
    redraw(page);
    MeetingSpeakerConfirmationBar *bar = page->speakerBar();
    EXPECT_EQ(page->shell()->grid()->mainFooter(), bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->candidates(), session->speakerRename().candidates());
    // The bar speaks the window's language.
    const QList<VexoText *> labels = bar->findChildren<VexoText *>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), s().meetingConfirmSpeakerTitle());
    // The bar sits under the column, which ends above it.
    EXPECT_LE(page->transcriptColumn()->geometry().bottom(), bar->geometry().top());
    shot(page, QStringLiteral("page-speaker-bar"));

    page->selectTab(MeetingArtifactTab::translation);
    RecordDialogWindow::settle();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(page->markFab()->isVisible());
    page->selectTab(MeetingArtifactTab::transcript);
    RecordDialogWindow::settle();
    EXPECT_TRUE(bar->isVisible());

    // A typed name goes to the last segment through the stand-in.
    const QString segmentId = segments().last().segmentId;
    bar->nameField()->setText(QStringLiteral("Dana"));
    bar->applyManual();
    ASSERT_TRUE(waitUntil([&] { return segments().last().speakerName == QStringLiteral("Dana"); }));
    EXPECT_EQ(segments().last().segmentId, segmentId);
}

TEST_F(RecordPageOverSessionTest, TheTranslationTabShowsOnlyWhatItsFilterPasses)
{
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    const QString before = segments().last().segmentId;
    ASSERT_TRUE(waitUntil([&] { return segments().last().isComplete; }));
    page->selectTab(MeetingArtifactTab::translation);
    EXPECT_TRUE(session->translationTabShown());
    EXPECT_TRUE(page->translationColumn()->inputs().segments.isEmpty());
    ASSERT_TRUE(recordSegments());
    redraw(page);
    QStringList shownIds;
    for (const MeetingSegment &segment : page->translationColumn()->inputs().segments)
        shownIds << segment.segmentId;
    EXPECT_EQ(shownIds, QStringList{segments().last().segmentId});
    EXPECT_FALSE(shownIds.contains(before));
    page->selectTab(MeetingArtifactTab::transcript);
    EXPECT_FALSE(session->translationTabShown());
}

// Over the stand-in's live translation, the tab's column shows each new sentence and translation as the
// whole transcript and every translation would show it, though it is handed only what changed.
TEST_F(RecordPageOverSessionTest, TheTranslationTabShowsEachSentenceAndTranslationAsTheyArrive)
{
    const auto prefs = std::make_shared<PreferenceStore>(support.filePath(QStringLiteral("prefs.json")));
    MeetingLiveTranslationController translation(std::make_shared<MeetingTranslationLanguagePrefs>(prefs), texts);
    MeetingRecordWsRouter router;
    bindMeetingRecordControllers(router, *session, *client, &translation, nullptr);
    MeetingRecordPage *page = makePage(std::nullopt, &translation);
    ASSERT_TRUE(startRecording());
    page->selectTab(MeetingArtifactTab::translation);
    ASSERT_TRUE(waitUntil([&] { return translation.enabled(); }));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(recordSegments(2));
        const QString last = segments().last().segmentId;
        ASSERT_TRUE(waitUntil([&] { return translation.itemFor(last) != nullptr; }));
        redraw(page);
        const MeetingLiveTranslationInputs &shown = page->translationColumn()->inputs();
        EXPECT_EQ(shown.items, MeetingLiveTranslationColumn::itemMap(translation.items()));
        QStringList expected;
        for (const MeetingSegment &segment : segments()) {
            if (!segment.displayText().trimmed().isEmpty())
                expected << segment.segmentId + QLatin1Char(' ') + segment.displayText();
        }
        QStringList rows;
        for (const MeetingSegment &segment : shown.segments)
            rows << segment.segmentId + QLatin1Char(' ') + segment.displayText();
        EXPECT_EQ(rows, expected);
    }
    translation.dispose();
}

// The transcript and the translation list share one follow mode: a visit to the translation tab
// leaves the transcript following new text, and scrolling up in either list stops both.
TEST_F(RecordPageOverSessionTest, TheTranscriptAndTheTranslationListFollowTogether)
{
    window->window->resize(1180, 560);
    MeetingRecordPage *page = makePage();
    const auto follow = [&] {
        // A coalesced rebuild carrying new text, then the 200 ms follow.
        page->rebuild(true);
        RecordDialogWindow::settle();
        QTest::qWait(320);
    };
    const auto atEnd = [](QScrollBar *bar) { return bar->maximum() - bar->value() < 1; };
    QScrollBar *transcript = page->transcriptList()->verticalScrollBar();
    QScrollBar *translation = page->translationColumn()->verticalScrollBar();
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments(14));
    follow();
    ASSERT_GT(transcript->maximum(), 100) << "the transcript must overflow its column";
    ASSERT_TRUE(atEnd(transcript));

    page->selectTab(MeetingArtifactTab::translation);
    ASSERT_TRUE(recordSegments(12));
    follow();
    ASSERT_GT(translation->maximum(), 100) << "the translation list must overflow its column";
    EXPECT_TRUE(atEnd(translation));
    page->selectTab(MeetingArtifactTab::transcript);
    RecordDialogWindow::settle();
    // Back on the transcript it stands at its end and follows the next sentence.
    EXPECT_TRUE(atEnd(transcript));
    ASSERT_TRUE(recordSegments(1));
    follow();
    EXPECT_TRUE(atEnd(transcript));

    // Scrolled up on the translation tab (which shows only what arrived since it opened): back on
    // the transcript, new text leaves it where it is.
    page->selectTab(MeetingArtifactTab::translation);
    ASSERT_TRUE(recordSegments(12));
    follow();
    ASSERT_GT(translation->maximum(), 100);
    ASSERT_TRUE(atEnd(translation));
    translation->setValue(translation->maximum() - 100);
    page->selectTab(MeetingArtifactTab::transcript);
    RecordDialogWindow::settle();
    const int held = transcript->value();
    ASSERT_TRUE(recordSegments(1));
    follow();
    EXPECT_EQ(transcript->value(), held);
    // Entering the translation tab pins again, so the transcript follows once more afterwards.
    page->selectTab(MeetingArtifactTab::translation);
    RecordDialogWindow::settle();
    page->selectTab(MeetingArtifactTab::transcript);
    RecordDialogWindow::settle();
    ASSERT_TRUE(recordSegments(1));
    follow();
    EXPECT_TRUE(atEnd(transcript));
}

TEST_F(RecordPageOverSessionTest, TheMarkButtonSendsAndShowsTheMarkedMoment)
{
    MeetingRecordPage *page = makePage();
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    redraw(page);
    MeetingMarkFab *fab = page->markFab();
    ASSERT_TRUE(fab->enabledForTap());
    EXPECT_FALSE(fab->marked());
    // While the acknowledgement is awaited the button is off.
    hub().setAnswerMarks(false);
    RecordDialogWindow::click(fab->button());
    EXPECT_TRUE(session->markInFlight());
    redraw(page);
    EXPECT_FALSE(fab->enabledForTap());
    clock.advanceBy(MeetingRecordSession::markAckTimeoutMs);
    redraw(page);
    EXPECT_TRUE(fab->enabledForTap());
    EXPECT_FALSE(fab->marked());

    hub().setAnswerMarks(true);
    RecordDialogWindow::click(fab->button());
    ASSERT_TRUE(waitUntil([&] { return !session->markInFlight(); }));
    redraw(page);
    EXPECT_TRUE(fab->marked());
    EXPECT_EQ(hub().markOffsets(*session->meetingId()).size(), 2);
}

TEST_F(RecordPageOverSessionTest, PicturesInTheDarkStyle)
{
    if (qEnvironmentVariable("VEXO_SHOT_DIR").isEmpty())
        GTEST_SKIP() << "VEXO_SHOT_DIR not set";
    window.reset();
    brightness = VexoBrightness::dark;
    window = std::make_unique<RecordDialogWindow>(brightness);
    new WindowTextsScope(window->window.get(), texts); // owned by the window
    window->window->resize(1180, 760);
    MeetingRecordPage *page = makePage(QStringLiteral("Weekly product sync"));
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments());
    ASSERT_TRUE(waitUntil([&] { return !session->speakerRename().candidates().isEmpty(); }));
    capture.volume = 70;
    capture.feed(4);
    redraw(page);
    shot(page, QStringLiteral("page-recording"));
    page->selectTab(MeetingArtifactTab::translation);
    redraw(page);
    shot(page, QStringLiteral("page-translation"));
}

} // namespace
} // namespace vexo
