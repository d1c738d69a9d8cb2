/*
 * Checks the voiceprint waveform and the capture panel built around it, on the window of the
 * overlay fixture. Volume samples are pushed into a levels notifier that the waveform reads, so
 * recording bars change on a push, while ambient and previewing bars move with the window's frame
 * clock. The panel is driven by its phase, which selects a waveform state or a check mark, the two
 * texts and the consent row. Tests that measure layout set a geometry, show the widget and call
 * settle() first.
 */
#include "overlay_test_support.h"

#include "widgets/base/vexo_frame_clock.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/window_texts.h"
#include "i18n/message_facility.h"

#include <QImage>

using namespace vexo;

namespace {

class VoiceprintTest : public test::OverlayWindowTest
{
protected:
    // The waveform is parented to the window, which frees it. Its height of 40 is the base for the
    // bar heights and centres checked in the tests.
    VexoVoiceprintWaveform *waveform(VexoVoiceprintWaveformState state)
    {
        auto *w = new VexoVoiceprintWaveform(state, VexoVoiceprintTone::standard, levels.get(),
                                             VexoVoiceprintMotionMode::scrollLeft, &window);
        w->setGeometry(10, 10, 200, 40);
        w->show();
        settle();
        return w;
    }

    // A new fixture object is built for each test, so samples pushed in one test do not appear in
    // the next.
    std::unique_ptr<VoiceprintLevels> levels = createVoiceprintLevelsNotifier();
};

TEST_F(VoiceprintTest, RecordingDrawsTheLevelsAndFollowsEveryPush)
{
    auto *w = waveform(VexoVoiceprintWaveformState::recording);
    EXPECT_EQ(w->accessibleName(), QStringLiteral("声纹波形：录制中"));
    EXPECT_FALSE(w->isAnimating()) << "live input repaints on pushes, not on a timer";
    // A sample enters at the right end, so after one push bar 16 is at full height and bar 0 is
    // still at the floor of 0.15. On a height of 40 that floor is 6 pixels, from y 17 to y 23
    // around the centre at 20.
    pushVoiceprintVolumeSample(*levels, 100, VexoVoiceprintMotionMode::scrollLeft);
    EXPECT_EQ(w->displayedLevels(), levels->levels());
    const auto bars = w->barRects(w->displayedLevels());
    EXPECT_DOUBLE_EQ(bars[16].height(), 40) << "a full-volume bar spans the height";
    EXPECT_DOUBLE_EQ(bars[0].height(), 0.15 * 40);
    EXPECT_DOUBLE_EQ(bars[0].center().y(), 20) << "bars are centred";
    // The comparison is strict, so neighbouring bars need a real gap and may not merely touch.
    for (int i = 1; i < 17; ++i)
        EXPECT_GT(bars[std::size_t(i)].left(), bars[std::size_t(i - 1)].right());
    EXPECT_NEAR(bars[0].left() - 0, w->width() - bars[16].right(), 1e-9) << "the row is centred";
    EXPECT_EQ(w->barColor(), scope->theme().colors.textPrimary);

    // The loud bar is drawn: its column has ink from near the top to near the bottom.
    const QImage shot = w->grab().toImage();
    const int x = int(bars[16].center().x());
    EXPECT_GT(qAlpha(shot.pixel(x, 2)), 0);
    // Row 2 lies well above the floor bar, whose top is near y 17, so the pixel there must stay
    // transparent.
    EXPECT_EQ(qAlpha(shot.pixel(int(bars[0].center().x()), 2)), 0) << "a floor bar stays short";
}

TEST_F(VoiceprintTest, AmbientAndPreviewMoveOnTheFrameClockOnlyWhileShown)
{
    auto *w = waveform(VexoVoiceprintWaveformState::idle);
    EXPECT_EQ(w->accessibleName(), QStringLiteral("声纹波形：待录制"));
    EXPECT_EQ(w->barColor(), scope->theme().colors.textTertiary);
    EXPECT_FALSE(w->isAnimating());
    w->setState(VexoVoiceprintWaveformState::ambient);
    EXPECT_EQ(w->accessibleName(), QStringLiteral("声纹波形：动态"));
    EXPECT_TRUE(w->isAnimating());
    const auto first = w->displayedLevels();
    // The bars move in real time, so the test has to let the event loop run long enough for frames
    // to arrive between the two readings.
    QTest::qWait(120);
    EXPECT_NE(w->displayedLevels(), first) << "ambient moves on its own";
    w->setState(VexoVoiceprintWaveformState::previewing);
    EXPECT_EQ(w->accessibleName(), QStringLiteral("声纹波形：试听中"));
    EXPECT_TRUE(w->isAnimating());
    // The clock is shared by the window. This waveform is the one that kept it running, so hiding
    // it must stop the clock too, not just the widget's own flag. The state is kept while hidden,
    // which is why show() resumes the movement without another setState.
    w->hide();
    EXPECT_FALSE(w->isAnimating());
    EXPECT_FALSE(VexoFrameClock::existingOf(&window)->isRunning());
    w->show();
    EXPECT_TRUE(w->isAnimating());
    // Leaving previewing for recording stops the animation even though the widget is still
    // visible, because repaints now come from pushed samples.
    w->setState(VexoVoiceprintWaveformState::recording);
    EXPECT_FALSE(w->isAnimating());
}

TEST_F(VoiceprintTest, CapturePanelShowsEachPhase)
{
    struct Case
    {
        VexoVoiceprintCapturePhase phase;
        // Empty means the phase has no waveform and shows the check mark in its place.
        std::optional<VexoVoiceprintWaveformState> wave;
        const char *message;
        const char *prompt;
        bool consentRow;
    };
    const Case cases[] = {
        {VexoVoiceprintCapturePhase::ready, VexoVoiceprintWaveformState::idle,
         "如果周末天气不错，我想出去散散步，或者去附近的山上走走，让心情好好放松一下。", "准备好后开始录制", true},
        {VexoVoiceprintCapturePhase::recording, VexoVoiceprintWaveformState::recording,
         "如果周末天气不错，我想出去散散步，或者去附近的山上走走，让心情好好放松一下。", "请完整朗读这句话", false},
        {VexoVoiceprintCapturePhase::processing, VexoVoiceprintWaveformState::ambient,
         "录音已经保存，正在检查清晰度并创建声纹。", "请稍候，不要关闭页面", false},
        {VexoVoiceprintCapturePhase::completed, std::nullopt, "录制完成，你的声纹已准备好。", "录制完成", false},
    };
    for (const Case &c : cases) {
        VexoVoiceprintCapturePanel::Options o;
        o.phase = c.phase;
        o.levels = levels.get();
        VexoVoiceprintCapturePanel panel(o, &window);
        panel.resize(900, panel.sizeHint().height());
        // The panel is not shown in this test, so the cap on the card is checked instead of a
        // width that layout has yet to settle.
        EXPECT_LE(panel.card()->maximumWidth(), 600);
        if (c.wave) {
            ASSERT_NE(panel.waveform(), nullptr);
            EXPECT_EQ(panel.waveform()->state(), *c.wave);
            EXPECT_EQ(panel.checkMark(), nullptr);
        } else {
            EXPECT_EQ(panel.waveform(), nullptr);
            ASSERT_NE(panel.checkMark(), nullptr);
        }
        EXPECT_EQ(panel.messageText()->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(panel.promptText()->text(), QString::fromUtf8(c.prompt));
        // The box and the link come and go together, and both are null outside the ready phase.
        EXPECT_EQ(panel.consentBox() != nullptr, c.consentRow);
        EXPECT_EQ(panel.agreementLink() != nullptr, c.consentRow);
    }
}

// The passage is read aloud whole: the card takes the column's width up to its cap, stays centred,
// and wraps the passage instead of cutting it.
TEST_F(VoiceprintTest, ThePassageIsShownWholeAtEveryWidth)
{
    VexoVoiceprintCapturePanel::Options o;
    o.phase = VexoVoiceprintCapturePhase::ready;
    o.levels = levels.get();
    for (const int width : {900, 420}) {
        SCOPED_TRACE(width);
        auto *panel = new VexoVoiceprintCapturePanel(o, &window);
        // The height is asked for at this exact width because the passage wraps: the narrower the
        // panel, the more lines it needs.
        panel->setGeometry(0, 0, width, panel->heightForWidth(width));
        panel->show();
        settle();
        const QWidget *card = panel->card();
        EXPECT_EQ(card->width(), std::min(width, VexoVoiceprintCapturePanel::kMaxCardWidth));
        // One pixel of slack allows for rounding. With 301 pixels left over, each side would get
        // 150.5, and the layout may round that either way.
        EXPECT_LE(std::abs(card->x() - (width - card->width()) / 2), 1) << "centred";
        const VexoText *message = panel->messageText();
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line of the passage is cut";
        // QRect::right() is x + width - 1, so the + 1 gives the true edge: a card at x 150 that is
        // 600 wide has right() 749 and ends at 750.
        EXPECT_LE(message->mapTo(panel, QPoint(message->width(), 0)).x(), card->geometry().right() + 1);
        // The window owns the panel and would keep it until the end, so it is deleted before the
        // next width is tried.
        delete panel;
    }
}

// In the onboarding column, in every language: the prompt under the card shows its whole sentence
// and the consent line keeps the agreement's name on one line.
TEST_F(VoiceprintTest, ThePromptAndTheConsentLineShowWholeInEveryLanguage)
{
    MessageFacility messages;
    new WindowTextsScope(&window, messages); // owned by window
    VexoVoiceprintCapturePanel::Options o;
    o.phase = VexoVoiceprintCapturePhase::ready;
    o.levels = levels.get();
    const QStringList locales{"zh_CN", "zh_HK", "en_US", "ja_JP", "ko_KR", "id_ID", "vi_VN",
                              "th_TH", "fil_PH", "es_MX", "ar_AE"};
    for (const QString &locale : locales) {
        SCOPED_TRACE(locale.toStdString());
        // The language is switched before the panel is built, and a new panel is made for each
        // locale, so no change notice is needed here.
        messages.setCurrentLocaleName(locale);
        // Arabic is laid out from right to left. The other locales set the direction back
        // explicitly, so the result does not depend on the order of the list.
        window.setLayoutDirection(locale == QLatin1String("ar_AE") ? Qt::RightToLeft : Qt::LeftToRight);
        auto *panel = new VexoVoiceprintCapturePanel(o, &window);
        panel->setGeometry(0, 0, 640, panel->heightForWidth(640));
        panel->show();
        settle();
        const VexoText *prompt = panel->promptText();
        // An empty prompt would pass the next check without proving anything.
        ASSERT_FALSE(prompt->text().isEmpty());
        // The prompt may wrap, so its drawn lines are joined before comparing; a shortened line
        // would make the two differ. The link below must come out as exactly one line.
        EXPECT_EQ(prompt->drawnLines(prompt->contentsRect().size()).join(QString()), prompt->text());
        const auto *link = panel->agreementLink()->findChild<VexoText *>();
        ASSERT_TRUE(link);
        EXPECT_EQ(link->drawnLines(link->contentsRect().size()), QStringList{link->text()});
        EXPECT_GE(link->width(), link->sizeHint().width()) << "not squeezed";
        delete panel;
    }
}

TEST_F(VoiceprintTest, ReadPromptIsAccentAndConsentReportsTheNewValue)
{
    VexoVoiceprintCapturePanel::Options rec;
    rec.phase = VexoVoiceprintCapturePhase::recording;
    VexoVoiceprintCapturePanel recording(rec, &window);
    EXPECT_EQ(recording.promptText()->options().tone, VexoTextTone::accent);

    // An optional tells "not called" apart from "called with false".
    std::optional<bool> consent;
    int agreements = 0;
    // The phase is left at its default, which has to be one with a consent row, since the box and
    // the link are clicked below.
    VexoVoiceprintCapturePanel::Options o;
    o.consent = false;
    o.onConsentChanged = [&](bool v) { consent = v; };
    o.onOpenAgreement = [&] { ++agreements; };
    auto *panel = new VexoVoiceprintCapturePanel(o, &window);
    panel->setGeometry(0, 0, 700, panel->sizeHint().height());
    panel->show();
    settle();
    EXPECT_EQ(panel->consentBox()->accessibleName(), QStringLiteral("我已阅读并同意《声音采集协议》"));
    click(panel->consentBox());
    EXPECT_EQ(consent, true) << "the checkbox reports the negation of its value";
    click(panel->agreementLink());
    EXPECT_EQ(agreements, 1);
}

} // namespace
