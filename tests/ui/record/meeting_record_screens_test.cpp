/*
 * Builds a meeting record window from its real widgets and drives it through three scenes: a
 * transcript with a text selection beside an interpretation column, a translation column, and a
 * placeholder beside a docked word panel. The fixture prepares the window, shell, banners and four
 * sample segments before each test; a test then fills the shell's grid, shows the window and calls
 * the save helper, which lets the event loop settle and may write a picture. Checks cover
 * visibility, placement, content height and error state, and the whole set runs once per
 * brightness.
 */
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "services/meeting/word_interpret_controller.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_desktop_interpret_column.h"
#include "widgets/record/meeting_desktop_selection_toolbar_controller.h"
#include "widgets/record/meeting_desktop_transcript_column.h"
#include "widgets/record/meeting_live_translation_column.h"
#include "widgets/record/meeting_record_desktop_grid.h"
#include "widgets/record/meeting_record_desktop_shell.h"
#include "widgets/record/meeting_transcript_list_view.h"
#include "widgets/record/meeting_word_interpret_panel.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Derives the id and start time from the index, so segments sort in index order: 0 gives s0 at
// 00:00:10 and 3 gives s3 at 00:00:13. Seconds run from 10 to 15 before the minute moves on, so 7
// gives 00:01:11. The pattern holds two-digit minutes only up to index 59.
MeetingSegment screensSegment(int i, const QString &speaker, const QString &text, bool complete = true)
{
    MeetingSegment segment;
    segment.segmentId = QStringLiteral("s%1").arg(i);
    segment.speakerName = speaker;
    segment.segmentStartTime = QStringLiteral("00:0%1:1%2").arg(i / 6).arg(i % 6);
    segment.fixedText = text;
    segment.isComplete = complete;
    return segment;
}

// The record screen's parts composed as the page composes them, drawn in both brightnesses.
// Pictures are written only when VEXO_SHOT_DIR names a folder; the layout checks always run.
class RecordScreensTest : public ::testing::TestWithParam<VexoBrightness>
{
protected:
    void SetUp() override
    {
        // The locale must be loaded and selected before the strings are read below, because the
        // banner texts are taken once from the current locale.
        intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
        window.resize(1180, 760);
        new VexoThemeScope(&window, VexoTheme::build(GetParam(), VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, texts); // owned by window
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new MeetingRecordDesktopShell;
        layout->addWidget(shell);
        const S s = texts.current();
        shell->setBanners({{s.meetingLowVolumeBanner(), VexoTone::warning, "mic", MeetingRecordBannerActionKind::none},
                           {s.meetingNetworkDisconnectedBanner(), VexoTone::warning, "wifi-off", MeetingRecordBannerActionKind::retry}},
                          {});
        // The tests refer to these segments by id, so reordering them changes which text is
        // selected, translated or treated as current.
        segments = {screensSegment(0, "Ann", "Let's start with the quarterly numbers: revenue is up twelve percent."),
                    screensSegment(1, "Daniel", "The pilot customers asked for the export feature before the launch."),
                    screensSegment(2, "王芳", "我们下周一之前要确认发布时间，然后通知所有团队。"),
                    screensSegment(3, "Ann", "Agreed. Let's also review the support plan", false)};
        // The leading space lets the provisional tail read on from the fixed text of the one
        // incomplete segment.
        segments[3].tmpText = QStringLiteral(" for the first month");
        segments[1].isMark = true;
    }

    void save(const QString &name)
    {
        // Runs even when no picture is wanted, so a check placed after this call sees a window
        // whose pending events have been handled.
        QCoreApplication::processEvents();
        QTest::qWait(300);
        const QString dir = qEnvironmentVariable("VEXO_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        const QString suffix = GetParam() == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The brightness suffix keeps the two runs from overwriting each other, as in
        // translation-light.png and translation-dark.png. A picture that can't be written fails
        // the test.
        EXPECT_TRUE(window.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + suffix + QStringLiteral(".png")));
    }

    // Puts a notice between the second and third segments, giving five rows: s0, s1, notice, s2,
    // s3. From the notice on, a row's position no longer equals its segment index.
    QList<TranscriptRow> rows() const
    {
        QList<TranscriptRow> list;
        for (int i = 0; i < segments.size(); ++i) {
            if (i == 2)
                list.append(TranscriptFooterNotice{QStringLiteral("10:42 Network lost. Live services paused."),
                                                   QStringLiteral("assets/icons/vexo/wifi-off.svg"), false});
            list.append(segments[i]);
        }
        return list;
    }

    // Declared before the window so that it is destroyed after it, since the texts scope owned by
    // the window was built on this object.
    MessageFacility texts;
    QWidget window;
    MeetingRecordDesktopShell *shell = nullptr;
    QList<MeetingSegment> segments;
};

TEST_P(RecordScreensTest, TranscriptWithInterpretationAndASelection)
{
    MeetingDesktopSelectionToolbarController toolbar;
    auto *list = new MeetingTranscriptListView;
    list->setPadding(16, 20, 20);
    auto *column = new MeetingDesktopTranscriptColumn(list, &toolbar, [] {});
    shell->grid()->setMain(column);
    RealtimeInterpretController interpret(nullptr);
    BackMeetingRealtimeInterpretData packet;
    packet.blockId = QStringLiteral("b1");
    packet.segmentStartTime = QStringLiteral("00:01:10");
    packet.content = QStringLiteral("**Revenue** grew 12%.\n\n- Export feature requested by pilots\n- Launch date to confirm");
    interpret.onPacket(packet);
    auto *side = new MeetingDesktopInterpretColumn(&interpret);
    shell->grid()->setSide(side, true);
    // Qt reports a child as visible only once its ancestors are shown, so the toolbar check below
    // depends on this call.
    window.show();
    QCoreApplication::processEvents();
    side->refresh();
    list->setRows(rows(), QStringLiteral("s3"));
    // Must be registered before the selection is made, as this callback is what fills the
    // toolbar's state. The anchor is dereferenced only for a change that isn't cleared.
    list->setOnSelectionChanged([&](const DesktopTranscriptSelectionChange &change) {
        if (!change.isCleared())
            toolbar.show({change.segmentId, change.selectedText, change.segmentStartMs, *change.toolbarAnchor,
                          change.selectionTop, change.endIsClear});
    });
    QCoreApplication::processEvents();
    // Offset 4 in s1 skips "The " and starts at "pilot".
    list->selectSpan(QStringLiteral("s1"), 4, 22);
    // Stops the test here if the selection never reached the toolbar, since the placement checks
    // would then mean nothing.
    ASSERT_TRUE(toolbar.state().has_value());
    EXPECT_TRUE(column->toolbar()->isVisible());
    // Only the centre has to lie inside the column, so a toolbar that overhangs an edge still
    // passes.
    EXPECT_TRUE(QRect(QPoint(0, 0), column->size()).contains(column->toolbar()->geometry().center()));
    save(QStringLiteral("transcript-interpret-selection"));
}

TEST_P(RecordScreensTest, TranslationTab)
{
    auto *column = new MeetingLiveTranslationColumn;
    column->setPadding(16, 20, 20);
    shell->setTab(MeetingArtifactTab::translation);
    shell->setLanguageButton(QStringLiteral("Detect automatically → English"), [] {});
    shell->grid()->setMain(column);
    MeetingLiveTranslationInputs inputs;
    inputs.segments = segments;
    // Mixes the cases: s0 has a translated text, s2 an entry with no text yet, and s1 and s3 no
    // entry at all.
    inputs.items = MeetingLiveTranslationColumn::itemMap(
        {{QStringLiteral("s0"), {}, {}, QStringLiteral("营收增长了百分之十二。"), QStringLiteral("zh-CN"), false},
         {QStringLiteral("s2"), {}, {}, {}, QStringLiteral("en-US"), true}});
    inputs.enabled = true;
    inputs.target = MeetingTranslationTarget::enUS;
    inputs.currentTurnId = QStringLiteral("s3");
    inputs.footerText = texts.current().meetingRealtimeTranscriptPaused();
    inputs.phase = MeetingRecordPhase::recording;
    column->setInputs(inputs);
    window.show();
    save(QStringLiteral("translation"));
    // Measured after the save call, which has already run the event loop for the shown window.
    EXPECT_GT(column->contentHeight(), 0);
}

TEST_P(RecordScreensTest, DockedWordPanelAndPlaceholder)
{
    auto *list = new MeetingTranscriptListView;
    list->setPlaceholder(MeetingRecordPhase::idle, {});
    // Removes the two banners the fixture set, leaving this scene without them.
    shell->setBanners({}, {});
    shell->grid()->setMain(list);
    WordInterpretController word(nullptr);
    auto *panel = new MeetingWordInterpretPanel(&word, MeetingWordInterpretPanelVariant::docked, [] {}, [] {});
    shell->grid()->setSide(panel, false);
    window.show();
    // Blocks until the coroutine finishes while events keep running, so the refresh that follows
    // reads the final state. The controller was built with a null pointer, and the expected
    // outcome is an error shown in the panel.
    QCoro::waitFor(word.startInterpret(0, std::nullopt, {}, QStringLiteral("export feature")));
    panel->refresh();
    EXPECT_TRUE(panel->showsError());
    save(QStringLiteral("placeholder-word-panel"));
}

// Three tests times two brightness values gives six runs, each with a fresh fixture.
INSTANTIATE_TEST_SUITE_P(Brightness, RecordScreensTest, ::testing::Values(VexoBrightness::light, VexoBrightness::dark));

} // namespace
