/*
 * Exercises the live transcript list, the column around it and the floating toolbar for selected
 * text, using mouse events, scrolling and row updates. In the fixture a drag makes the list report
 * a selection; the report is kept in `reports`, goes to the selection book, which updates the
 * toolbar controller, and the column places the toolbar from that state. The book reaches back
 * into the list through two hooks, to drop a sentence's selection and to pass on the current
 * generation. Positions are meaningful after layout, so tests run the event loop or ask for the
 * content height before they drag or scroll. Other tests check the placement arithmetic directly
 * or read drawn pixels.
 */
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_desktop_selection_toolbar_controller.h"
#include "widgets/record/meeting_desktop_transcript_column.h"
#include "widgets/record/meeting_record_transcript_selection.h"
#include "widgets/record/meeting_transcript_list_view.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Builds one sentence by "Ada" starting at 00:01:05, which a selection report gives as 65,000 ms.
// With `complete` false it stands for a sentence still being spoken, which cannot be selected.
MeetingSegment transcriptTestSegment(const QString &id, const QString &text, bool complete = true)
{
    MeetingSegment segment;
    segment.segmentId = id;
    segment.speakerName = QStringLiteral("Ada");
    segment.segmentStartTime = QStringLiteral("00:01:05");
    segment.fixedText = text;
    segment.isComplete = complete;
    return segment;
}

// Row indexes follow the order of the segments, so rowTop(1) in a test belongs to the second one.
// A row can also hold a footer notice, which is why segments are wrapped.
QList<TranscriptRow> transcriptTestRows(const QList<MeetingSegment> &segments)
{
    QList<TranscriptRow> rows;
    for (const MeetingSegment &segment : segments)
        rows.append(segment);
    return rows;
}

// A themed English window holding the transcript column, wired to the page's selection book
// as the record page wires it.
class TranscriptColumnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
        window.resize(700, 420);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, texts); // owned by window
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new MeetingTranscriptListView;
        // Start padding 16 and end padding 20; the test on paddings and the scrollbar relies on
        // these numbers.
        list->setPadding(16, 20, 20);
        column = new MeetingDesktopTranscriptColumn(list, &toolbar, [this] { ++interpretTaps; }, &window);
        layout->addWidget(column);
        // The second hook reads `selection` itself, which is set once make_unique has returned, so
        // the hook must not run while the book is being constructed.
        selection = std::make_unique<MeetingRecordTranscriptSelection>(
            toolbar, MeetingRecordTranscriptSelection::Hooks{[this](const QString &id) { list->dropSelection(id); },
                                                             [this] { list->setSelectionGeneration(selection->selectionClearNonce()); }});
        // The report is stored before the book sees it, so a test can also inspect or replay one
        // that the book turns down.
        list->setOnSelectionChanged([this](const DesktopTranscriptSelectionChange &change) {
            reports.append(change);
            selection->onSegmentSelectionChanged(change);
        });
        // A clear that starts in the list goes through the book, so the toolbar state and the
        // generation change along with the list.
        list->setOnClearSelection([this] { selection->clearTranscriptSelection(); });
        window.show();
        QCoreApplication::processEvents();
    }

    // Drags across a sentence's text from one position to another with the mouse.
    void drag(const QString &segmentId, int from, int to)
    {
        // Positions lie between characters: 4 to 13 covers characters 4 through 12. The sentence
        // must be laid out, because the optional point is read without a check.
        const QPoint start = *list->textPoint(segmentId, from);
        const QPoint end = *list->textPoint(segmentId, to);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
        // A move has no button of its own, but it carries the left button as held, which makes it
        // part of a drag.
        QMouseEvent move(QEvent::MouseMove, end, list->viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, end);
    }

    // Declared before the window and so destroyed after it, which keeps the texts alive as long as
    // the widgets using them.
    MessageFacility texts;
    QWidget window;
    MeetingDesktopSelectionToolbarController toolbar;
    // The list and the column belong to the window's widget tree; the fixture keeps plain pointers
    // and deletes neither.
    MeetingTranscriptListView *list = nullptr;
    MeetingDesktopTranscriptColumn *column = nullptr;
    std::unique_ptr<MeetingRecordTranscriptSelection> selection;
    QList<DesktopTranscriptSelectionChange> reports;
    int interpretTaps = 0;
};

TEST_F(TranscriptColumnTest, PlaceholderFollowsThePhase)
{
    struct Case
    {
        MeetingRecordPhase phase;
        QString status;
        QString shown;
    };
    // A status text replaces the default while connecting, and is ignored once recording runs.
    const QList<Case> cases = {
        {MeetingRecordPhase::idle, {}, QStringLiteral("Ready to record")},
        {MeetingRecordPhase::connecting, {}, QStringLiteral("Connecting…")},
        {MeetingRecordPhase::connecting, QStringLiteral("Checking credits"), QStringLiteral("Checking credits")},
        {MeetingRecordPhase::recording, QStringLiteral("ignored"), QStringLiteral("Listening…")},
        {MeetingRecordPhase::paused, {}, QStringLiteral("Recording paused")},
    };
    for (const Case &c : cases) {
        list->setPlaceholder(c.phase, c.status);
        EXPECT_EQ(list->placeholderText(), c.shown) << meetingRecordPhaseName(c.phase).toStdString();
    }
}

TEST_F(TranscriptColumnTest, AGrowingSentenceIsMeasuredAgainAndOthersKeepTheirPlace)
{
    QList<MeetingSegment> segments = {transcriptTestSegment("s1", "Hello there."), transcriptTestSegment("s2", "Short", false)};
    list->setRows(transcriptTestRows(segments), QStringLiteral("s2"));
    // The second row's top depends on the row above it, so it must stay put when the second row
    // itself grows.
    const int secondTop = list->rowTop(1);
    const int before = list->contentHeight();
    // The unsettled text is drawn after the fixed text. Twelve repeats make 444 characters, enough
    // to wrap over several lines in this window.
    segments[1].tmpText = QString(" and then it went on for a long while").repeated(12);
    list->setRows(transcriptTestRows(segments), QStringLiteral("s2"));
    EXPECT_GT(list->contentHeight(), before);
    EXPECT_EQ(list->rowTop(1), secondTop);

    segments.append(transcriptTestSegment("s3", "Next."));
    list->setRows(transcriptTestRows(segments), QStringLiteral("s3"));
    // Rows follow each other without a gap. A height left over from before the second sentence
    // grew would put the third row on top of it.
    EXPECT_EQ(list->rowTop(2), list->rowTop(1) + list->rowHeight(1));
}

TEST_F(TranscriptColumnTest, ARowThatChangedIsDrawnAsAListThatNeverShowedItsOldStateDrawsIt)
{
    // A list that never showed the earlier rows draws the same rows from scratch.
    QWidget freshWindow;
    // Both lists need the same size, or the text could wrap differently and the pictures would
    // differ for that reason alone.
    freshWindow.resize(window.size());
    new VexoThemeScope(&freshWindow, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    new WindowTextsScope(&freshWindow, texts); // owned by freshWindow
    auto *freshLayout = new QVBoxLayout(&freshWindow);
    freshLayout->setContentsMargins(0, 0, 0, 0);
    freshWindow.show();
    // Draws the given rows in a list created for this one comparison and compares the pixels with
    // the list under test. A difference means that the older list kept something from an earlier
    // state. The viewport sizes are compared first, so a layout mismatch also counts as a failure.
    const auto looksFresh = [&](const QList<MeetingSegment> &segments, const std::optional<QString> &currentTurn) {
        auto *fresh = new MeetingTranscriptListView;
        fresh->setPadding(16, 20, 20);
        freshLayout->addWidget(new MeetingDesktopTranscriptColumn(fresh, &toolbar, {}, &freshWindow));
        QCoreApplication::processEvents();
        fresh->setRows(transcriptTestRows(segments), currentTurn);
        const bool same = fresh->viewport()->size() == list->viewport()->size()
                          && fresh->viewport()->grab().toImage() == list->viewport()->grab().toImage();
        // Deletes the column together with its list, so the next call finds an empty layout and
        // its column gets the full height.
        delete fresh->parentWidget();
        return same;
    };

    QList<MeetingSegment> segments = {transcriptTestSegment("s1", "First settled sentence"),
                                      transcriptTestSegment("s2", "Second settled sentence")};
    list->setRows(transcriptTestRows(segments), std::nullopt);
    // The first state has to be laid out and painted, otherwise there would be no old drawing that
    // could wrongly be used again.
    QCoreApplication::processEvents();
    (void)list->viewport()->grab(); // paints the rows once
    // Same size, new content: the speaker gets another name and a word is corrected.
    segments[0].speakerName = QStringLiteral("Eve");
    // One letter differs and the length stays the same, so the change cannot be noticed from the
    // row's size.
    segments[1].fixedText = QStringLiteral("Second settled sentense");
    list->setRows(transcriptTestRows(segments), std::nullopt);
    EXPECT_TRUE(looksFresh(segments, std::nullopt));
    // Same content, another colouring: the current turn.
    list->setRows(transcriptTestRows(segments), QStringLiteral("s1"));
    EXPECT_TRUE(looksFresh(segments, QStringLiteral("s1")));
}

TEST_F(TranscriptColumnTest, ADragSelectsInsideASettledSentenceAndShowsTheToolbarAtItsEnd)
{
    list->setRows(transcriptTestRows({transcriptTestSegment("s1", "The quarterly numbers look strong")}), std::nullopt);
    QCoreApplication::processEvents();
    // In "The quarterly numbers" the word starts at position 4 and its nine letters end at 13.
    drag(QStringLiteral("s1"), 4, 13);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().selectedText, QStringLiteral("quarterly"));
    // One minute and five seconds: 65 x 1000 ms.
    EXPECT_EQ(reports.last().segmentStartMs, 65'000);
    ASSERT_TRUE(toolbar.state().has_value());
    EXPECT_EQ(toolbar.state()->selectedText, QStringLiteral("quarterly"));
    EXPECT_TRUE(column->toolbar()->isVisible());
    // The toolbar's bottom edge sits at the selection's last box.
    const QPoint end = *list->textPoint(QStringLiteral("s1"), 13);
    // The text point is in viewport coordinates and the anchor in the column's, so the point is
    // mapped before the two are compared. The anchor lies about 4 px past the selection's end.
    const QPoint endInColumn = list->viewport()->mapTo(column, end);
    EXPECT_NEAR(column->localAnchor()->x(), endInColumn.x() + 4, 2);
}

TEST_F(TranscriptColumnTest, AStreamingSentenceCannotBeSelected)
{
    list->setRows(transcriptTestRows({transcriptTestSegment("s1", "still being spoken", false)}), QStringLiteral("s1"));
    QCoreApplication::processEvents();
    // The centre of the row is pressed and the button released 60 px further on, which would cross
    // text if the sentence were open to selection.
    const QRect row = *list->segmentRect(QStringLiteral("s1"));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row.center() + QPoint(60, 0));
    EXPECT_FALSE(list->selectedSegmentId().has_value());
    EXPECT_FALSE(toolbar.state().has_value());
}

TEST_F(TranscriptColumnTest, SelectingInAnotherSentenceDropsTheFirstSelection)
{
    list->setRows(transcriptTestRows({transcriptTestSegment("s1", "First sentence here"),
                                      transcriptTestSegment("s2", "Second sentence there")}),
                  std::nullopt);
    QCoreApplication::processEvents();
    drag(QStringLiteral("s1"), 0, 5);
    ASSERT_EQ(toolbar.state()->segmentId, QStringLiteral("s1"));
    // Position 7 is the first letter after "Second ", and the eight letters of "sentence" end at
    // 15.
    drag(QStringLiteral("s2"), 7, 15);
    EXPECT_EQ(toolbar.state()->segmentId, QStringLiteral("s2"));
    EXPECT_EQ(toolbar.state()->selectedText, QStringLiteral("sentence"));
    EXPECT_EQ(list->selectedSegmentId(), QStringLiteral("s2"));
    // The book counts forced clears per sentence: the first one lost its selection to the second
    // and stands at 1, while the second was never cleared.
    EXPECT_EQ(selection->selectionClearNonceFor(QStringLiteral("s1")), 1);
    EXPECT_EQ(selection->selectionClearNonceFor(QStringLiteral("s2")), 0);
}

TEST_F(TranscriptColumnTest, ALateReportOfAClearedSelectionIsIgnored)
{
    list->setRows(transcriptTestRows({transcriptTestSegment("s1", "Alpha beta gamma")}), std::nullopt);
    QCoreApplication::processEvents();
    drag(QStringLiteral("s1"), 0, 5);
    // Kept as a copy, because clearing may add further reports to the list it was taken from.
    const DesktopTranscriptSelectionChange old = reports.last();
    selection->clearTranscriptSelection();
    EXPECT_FALSE(toolbar.state().has_value());
    selection->onSegmentSelectionChanged(old); // built with generation 0, the page is at 1
    EXPECT_FALSE(toolbar.state().has_value());
    EXPECT_FALSE(selection->selectedSegmentId().has_value());
}

TEST_F(TranscriptColumnTest, SameTextWithAnAnchorMovedUnderHalfAPixelChangesNothing)
{
    list->setRows(transcriptTestRows({transcriptTestSegment("s1", "Alpha beta gamma")}), std::nullopt);
    QCoreApplication::processEvents();
    drag(QStringLiteral("s1"), 6, 10);
    int changes = 0;
    // Connected after the drag, so the change made by the selection itself is not counted.
    QObject::connect(&toolbar, &MeetingDesktopSelectionToolbarController::changed, [&] { ++changes; });
    DesktopTranscriptSelectionChange nudged = reports.last();
    // The shift is about 0.36 px long, under the half pixel below which the book treats the anchor
    // as unmoved.
    nudged.toolbarAnchor = *nudged.toolbarAnchor + QPointF(0.3, 0.2);
    selection->onSegmentSelectionChanged(nudged);
    EXPECT_EQ(changes, 0);
    // Added to the first nudge, this puts the anchor 3.3 px to the right of where the drag left
    // it, so the toolbar has to be told.
    nudged.toolbarAnchor = *nudged.toolbarAnchor + QPointF(3, 0);
    selection->onSegmentSelectionChanged(nudged);
    EXPECT_EQ(changes, 1);
}

TEST_F(TranscriptColumnTest, ABlankSelectionShowsNoToolbar)
{
    list->setRows(transcriptTestRows({transcriptTestSegment("s1", "word     word")}), std::nullopt);
    QCoreApplication::processEvents();
    // Five spaces fill positions 4 to 9, so 5 to 8 selects three of them and no letter.
    drag(QStringLiteral("s1"), 5, 8);
    EXPECT_FALSE(toolbar.state().has_value());
    ASSERT_FALSE(reports.isEmpty());
    // The list does report the drag, but as a cleared selection, so the book need not judge blank
    // text itself.
    EXPECT_TRUE(reports.last().isCleared());
}

TEST_F(TranscriptColumnTest, ASentenceThatChangesUnderItsSelectionLosesIt)
{
    QList<MeetingSegment> segments = {transcriptTestSegment("s1", "Alpha beta gamma")};
    list->setRows(transcriptTestRows(segments), std::nullopt);
    QCoreApplication::processEvents();
    drag(QStringLiteral("s1"), 0, 5);
    ASSERT_TRUE(toolbar.state().has_value());
    // The selected "Alpha" keeps its place and its letters; a change elsewhere in the sentence is
    // enough to end the selection.
    segments[0].fixedText += QStringLiteral(" delta");
    list->setRows(transcriptTestRows(segments), std::nullopt);
    EXPECT_FALSE(toolbar.state().has_value());
    EXPECT_FALSE(list->selectedSegmentId().has_value());
}

TEST_F(TranscriptColumnTest, ScrollingTheSelectionOutOfViewClearsIt)
{
    QList<MeetingSegment> segments;
    for (int i = 0; i < 40; ++i)
        segments.append(transcriptTestSegment(QStringLiteral("s%1").arg(i), QStringLiteral("Sentence number %1").arg(i)));
    list->setRows(transcriptTestRows(segments), std::nullopt);
    (void)list->contentHeight(); // lays the rows out
    QCoreApplication::processEvents();
    list->verticalScrollBar()->setValue(0);
    // The second row is on screen while the bar is at 0, and the drag takes in the word
    // "Sentence".
    drag(QStringLiteral("s1"), 0, 8);
    ASSERT_TRUE(toolbar.state().has_value());
    const QPointF before = toolbar.state()->globalAnchor;
    list->verticalScrollBar()->setValue(10);
    ASSERT_TRUE(toolbar.state().has_value()); // still visible: the toolbar moves with it
    // Scrolling down by 10 moves the text up by 10, and the toolbar's screen position has to go
    // with it.
    EXPECT_NEAR(toolbar.state()->globalAnchor.y(), before.y() - 10, 1);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_FALSE(toolbar.state().has_value());
}

// The button stays down while rows are added and the list scrolls, so the pointer ends up over
// other text than it pressed on. The selection has to stay with the characters chosen by the last
// real move, and the toolbar has to use the place where they are drawn now.
TEST_F(TranscriptColumnTest, ADragHeldWhileTheListFollowsNewTextKeepsItsTextAndTheToolbarAtItsEnd)
{
    QList<MeetingSegment> segments;
    for (int i = 0; i < 30; ++i)
        segments.append(transcriptTestSegment(QStringLiteral("s%1").arg(i), QStringLiteral("Sentence number %1 is about the budget").arg(i)));
    list->setRows(transcriptTestRows(segments), std::nullopt);
    (void)list->contentHeight(); // lays the rows out
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QString held = QStringLiteral("s28");
    const QPoint start = *list->textPoint(held, 0);
    const QPoint end = *list->textPoint(held, 8);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, end, list->viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list->viewport(), &move);
    // New sentences arrive with a notice, which the list brings into view under the still pointer.
    for (int i = 30; i < 32; ++i)
        segments.append(transcriptTestSegment(QStringLiteral("s%1").arg(i), QStringLiteral("Sentence number %1 is about the budget").arg(i)));
    const int before = bar->value();
    list->setRows(transcriptTestRows(segments), std::nullopt);
    // Unlike scrollToBottomNow, this scroll is carried out even though a selection is being held.
    list->scrollToBottomForNotice();
    QTest::qWait(320);
    // Both checks secure the setup: the content must really have moved under the pointer, and the
    // held sentence must still be in view, or the rest would prove nothing.
    ASSERT_GT(bar->value(), before);
    ASSERT_TRUE(list->segmentRect(held)->intersects(list->viewport()->rect()));
    // Qt sends a move of its own at the still pointer whenever a widget under it shows or hides.
    QMouseEvent still(QEvent::MouseMove, end, list->viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
    // Same viewport point as before, but after the scroll it lies over different text. Taken as a
    // real move, it would stretch the selection.
    QCoreApplication::sendEvent(list->viewport(), &still);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, end);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().selectedText, QStringLiteral("Sentence"));
    ASSERT_TRUE(toolbar.state().has_value());
    EXPECT_EQ(toolbar.state()->selectedText, QStringLiteral("Sentence"));
    // The toolbar stands at the selected word where the sentence is drawn now, not at its line's end.
    const QPoint wordEnd = list->viewport()->mapTo(column, *list->textPoint(held, 8));
    ASSERT_TRUE(column->localAnchor().has_value());
    EXPECT_NEAR(column->localAnchor()->x(), wordEnd.x() + 4, 2);
    EXPECT_LT(column->localAnchor()->y(), list->viewport()->mapTo(column, list->segmentRect(held)->bottomLeft()).y());
    // Together with the check above, this keeps the anchor between the sentence's top and bottom
    // as drawn after the scroll.
    EXPECT_GT(column->localAnchor()->y(), list->viewport()->mapTo(column, list->segmentRect(held)->topLeft()).y());
}

// Explaining a word while recording: a selection keeps the column where it is while new sentences
// arrive, so the selection and its explain button stay put; the column follows again once the user
// scrolls back to the end or the selection goes.
TEST_F(TranscriptColumnTest, AHeldSelectionStopsTheFollowUntilTheUserReturnsToTheEndOrClearsIt)
{
    QList<MeetingSegment> segments;
    int next = 0;
    // Adds sentences the way a running recording does and asks the list to follow. `next` runs on
    // across calls, so ids never repeat: 30 gives s0 to s29, then 3 gives s30 to s32, then 2 gives
    // s33 and s34. The wait leaves time for a scroll to end before the bar is read.
    const auto arrive = [&](int count) {
        for (int i = 0; i < count; ++i, ++next)
            segments.append(transcriptTestSegment(QStringLiteral("s%1").arg(next), QStringLiteral("Sentence number %1 is about the budget").arg(next)));
        list->setRows(transcriptTestRows(segments), std::nullopt);
        list->scrollToBottomNow();
        QTest::qWait(320);
    };
    arrive(30);
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // The list has to be following at this point, or a bar that stays still later would say
    // nothing about the selection.
    ASSERT_TRUE(list->pinnedToBottom());

    drag(QStringLiteral("s28"), 0, 8);
    ASSERT_TRUE(toolbar.state().has_value());
    const int held = bar->value();
    arrive(3);
    EXPECT_EQ(bar->value(), held) << "the selection is not carried away";
    // The content grew below the view, so the end moved on while the bar stayed where it was.
    EXPECT_LT(bar->value(), bar->maximum());
    ASSERT_TRUE(list->segmentRect(QStringLiteral("s28"))->intersects(list->viewport()->rect()));
    ASSERT_TRUE(toolbar.state().has_value());
    EXPECT_EQ(toolbar.state()->selectedText, QStringLiteral("Sentence"));

    // The user scrolls back to the end: the column follows again, selection or not.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    arrive(2);
    EXPECT_EQ(bar->value(), bar->maximum());

    // A new selection holds the column again, until it is cleared.
    drag(QStringLiteral("s33"), 0, 8);
    ASSERT_TRUE(toolbar.state().has_value());
    const int again = bar->value();
    arrive(2);
    EXPECT_EQ(bar->value(), again);
    // Clearing is enough to resume: the next arrival reaches the end without the user scrolling
    // there.
    list->clearTextSelection();
    arrive(1);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(TranscriptColumnTest, RowsKeepTheColumnsPaddingsWhenTheScrollbarShowsInEitherDirection)
{
    QList<MeetingSegment> segments;
    for (int i = 0; i < 30; ++i)
        segments.append(transcriptTestSegment(QStringLiteral("s%1").arg(i), QStringLiteral("Sentence %1").arg(i)));
    // Thirty rows do not fit into the 420 px window, which brings up the scrollbar that this test
    // needs.
    list->setRows(transcriptTestRows(segments), std::nullopt);
    (void)list->contentHeight(); // lays the rows out and sets the scroll range
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window.setLayoutDirection(direction);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        const QRect row = *list->segmentRect(QStringLiteral("s29"));
        // Measured in the list and not in the viewport, because the scrollbar takes its width from
        // the viewport, on a side that depends on the direction.
        const QRect inList(list->viewport()->mapTo(list, row.topLeft()), row.size());
        // Start padding 16, end padding 20, the scrollbar running in the end padding.
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(inList.left(), 16);
            // QRect::right() is inclusive: in a list 700 px wide the row ends at 679.
            EXPECT_EQ(inList.right(), list->width() - 20 - 1);
        } else {
            // Start and end change sides: in a 700 px list the row runs from 20 to 683.
            EXPECT_EQ(inList.right(), list->width() - 16 - 1);
            EXPECT_EQ(inList.left(), 20);
        }
    }
}

TEST_F(TranscriptColumnTest, TheToolbarStaysInsideTheColumn)
{
    struct Case
    {
        double anchorX;
        int columnWidth;
        int left;
    };
    // insetCard 16, pageGutter 20, room 140: the left edge lies in [16, max(16, width - 160)].
    const QList<Case> cases = {{5, 600, 16}, {300, 600, 300}, {590, 600, 440}, {100, 150, 16}};
    for (const Case &c : cases) {
        // An anchor at 5 is raised to 16, and one at 590 is held at 600 - 160 = 440. In a 150 px
        // column the upper bound would be -10, so the left inset of 16 wins.
        const QPoint at = MeetingDesktopTranscriptColumn::toolbarPosition({c.anchorX, 200}, {120, 32}, c.columnWidth, 16, 20);
        EXPECT_EQ(at.x(), c.left) << c.anchorX << " in " << c.columnWidth;
        // The toolbar's bottom edge is on the anchor: 200 - 32.
        EXPECT_EQ(at.y(), 168);
    }
}

TEST_F(TranscriptColumnTest, TheToolbarStandsAboveTheSelectionWhereItsEndWouldCoverText)
{
    struct Case
    {
        const char *what;
        QPointF anchor;
        double selectionTop;
        bool endIsClear;
        QPoint at;
    };
    // A 120 x 32 toolbar in a 600 px column; the end's spot is free only when nothing of the
    // sentence is drawn there and the toolbar need not be pulled in from the right edge.
    const QList<Case> cases = {
        {"end of a one-line sentence", {300, 200}, 178, true, {300, 168}},
        {"text after the selection", {300, 200}, 178, false, {300, 146}},
        {"pulled in over the selection's end", {590, 200}, 178, true, {440, 146}},
        {"no room above the first line", {300, 40}, 18, false, {300, 8}},
    };
    // At the end the top is the anchor less the height, 200 - 32 = 168; above the selection it is
    // 178 - 32 = 146. In the last case 18 - 32 would be -14, outside the column, so the toolbar
    // goes back to the end's spot at 40 - 32 = 8.
    for (const Case &c : cases)
        EXPECT_EQ(MeetingDesktopTranscriptColumn::toolbarPlacement(c.anchor, c.selectionTop, c.endIsClear, {120, 32}, 600, 16, 20), c.at)
            << c.what;
}

TEST_F(TranscriptColumnTest, TheToolbarCoversNeitherTheSelectionNorTheTextAfterIt)
{
    const QString text = QStringLiteral("The quarterly numbers look strong and the team expects the export feature to reach "
                                        "the pilots before the end of the month, with the launch date still to confirm");
    struct Case
    {
        const char *what;
        int start;
        int end;
        // True where the selection lies on the sentence's last line and reaches its end; there the
        // toolbar may stand beside it instead of above.
        bool besideTheEnd;
    };
    const QList<Case> cases = {
        {"a word inside the first line", 4, 13, false},
        {"across lines, ending inside", 14, 110, false},
        {"across lines to the sentence's end", 30, int(text.size()), false},
        {"the last words on their line", int(text.size()) - 10, int(text.size()), true},
    };
    // The opening row leaves room above the sentence. Without it a selection in the first line
    // could have no space for the toolbar over it.
    list->setRows(transcriptTestRows({transcriptTestSegment("a", QStringLiteral("Opening remarks")),
                                      transcriptTestSegment("s1", text)}),
                  std::nullopt);
    QCoreApplication::processEvents();
    const QString id = QStringLiteral("s1");
    // Selections across lines need at least two lines, which depends on the font and the window's
    // width.
    ASSERT_LT(list->textPoint(id, 0)->y(), list->textPoint(id, int(text.size()))->y()) << "the sentence must wrap";
    for (const Case &c : cases) {
        drag(id, c.start, c.end);
        ASSERT_TRUE(toolbar.state().has_value()) << c.what;
        ASSERT_TRUE(column->toolbar()->isVisible()) << c.what;
        // The pill, without the shadow margin around it.
        const QRect pill = column->toolbar()->geometry().adjusted(6, 6, -6, -6);
        // Checks from the selection's start to the end of the sentence. Words before the selection
        // are left out, as the toolbar may cover them.
        for (int i = c.start; i < text.size(); ++i) {
            // One pixel to the right steps off the boundary between two characters and into
            // character i.
            const QPoint at = list->viewport()->mapTo(column, *list->textPoint(id, i) + QPoint(1, 0));
            EXPECT_FALSE(pill.contains(at)) << c.what << ": character " << i << " lies under the toolbar";
        }
        const QPoint end = list->viewport()->mapTo(column, *list->textPoint(id, c.end));
        if (c.besideTheEnd) {
            EXPECT_GE(pill.left(), end.x()) << c.what;
            EXPECT_GT(pill.bottom(), end.y()) << c.what;
        } else {
            const QPoint first = list->viewport()->mapTo(column, *list->textPoint(id, c.start));
            // The toolbar's lower edge is higher than the selection's first character, so it
            // clears a selection over several lines as a whole.
            EXPECT_LT(pill.bottom(), first.y()) << c.what;
        }
        // Each case starts without a selection, so a toolbar left from the previous one cannot
        // satisfy the checks.
        list->dropSelection(id);
    }
}

TEST_F(TranscriptColumnTest, TheToolbarsIconLeadsInEitherDirection)
{
    // Shadow margin 6, inner padding 12, icon 16, then a 6 px gap before the label.
    constexpr int kIconEdge = 6 + 12;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window.setLayoutDirection(direction);
        MeetingDesktopSelectionToolbar *bar = column->toolbar();
        // Nothing is selected here, so the toolbar gets its natural size by hand; the offsets
        // below count on it.
        bar->resize(bar->sizeHint());
        const QImage image = bar->grab().toImage();
        // Tells whether a pixel column holds something dark and mostly opaque. The upper and lower
        // 6 px are left out because the shadow is drawn there.
        const auto inkIn = [&](int x) {
            for (int y = 6; y < image.height() - 6; ++y) {
                const QRgb px = image.pixel(x, y);
                if (qAlpha(px) > 128 && qGray(px) < 120)
                    return true;
            }
            return false;
        };
        // The gap between icon and label lies right after the icon on the leading side.
        for (int i = 1; i <= 5; ++i) {
            // From left to right the icon covers columns 18 to 33 and the gap 34 to 39, of which
            // 35 to 39 are tested. From right to left the same distances count from the right
            // edge: with a width of 120, columns 84 down to 80.
            const int x = direction == Qt::LeftToRight ? kIconEdge + 16 + i : image.width() - 1 - (kIconEdge + 16 + i);
            EXPECT_FALSE(inkIn(x)) << (direction == Qt::LeftToRight ? "left to right" : "right to left") << ", column " << x;
        }
    }
}

TEST_F(TranscriptColumnTest, TheToolbarRunsTheExplainAction)
{
    list->setRows(transcriptTestRows({transcriptTestSegment("s1", "Alpha beta gamma")}), std::nullopt);
    QCoreApplication::processEvents();
    drag(QStringLiteral("s1"), 0, 5);
    ASSERT_TRUE(column->toolbar()->isVisible());
    // The click goes from the toolbar through the column to the callback given in SetUp, which
    // counts it.
    QTest::mouseClick(column->toolbar(), Qt::LeftButton, {}, column->toolbar()->rect().center());
    EXPECT_EQ(interpretTaps, 1);
}

TEST_F(TranscriptColumnTest, FollowingStopsWhenTheUserScrollsUpAndANoticeBringsItBack)
{
    QList<MeetingSegment> segments;
    for (int i = 0; i < 60; ++i)
        segments.append(transcriptTestSegment(QStringLiteral("s%1").arg(i), QStringLiteral("Line %1").arg(i)));
    list->setRows(transcriptTestRows(segments), std::nullopt);
    (void)list->contentHeight(); // lays the rows out
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(list->pinnedToBottom());
    bar->setValue(bar->maximum() - 40); // within 48 px: still following
    EXPECT_TRUE(list->pinnedToBottom());
    // One pixel beyond the 48 px limit, so the list takes the user as having scrolled away.
    bar->setValue(bar->maximum() - 49);
    EXPECT_FALSE(list->pinnedToBottom());
    segments.append(transcriptTestSegment(QStringLiteral("new"), QStringLiteral("More")));
    list->setRows(transcriptTestRows(segments), std::nullopt);
    // Read after the new row is set, so the comparison below covers the scroll request alone.
    const int held = bar->value();
    list->scrollToBottomNow();
    // Waits although no movement is expected, so that a scroll which starts late or runs over time
    // would still be caught.
    QTest::qWait(260);
    EXPECT_EQ(bar->value(), held);
    list->scrollToBottomForNotice();
    QTest::qWait(300);
    // The notice overrides the user's scroll position and also makes the list follow again.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(list->pinnedToBottom());
}

} // namespace

// The notice under the transcript (the service paused, the network lost) sits in the middle of its
// row with its icon at the start edge, in either direction: in right to left its text was laid out
// at the row's far edge, past the column, and cut off.
TEST(TranscriptFooterNoticeTest, TheNoticeIsCentredInItsRowInEitherDirection)
{
    // Texts, window and list are built anew for each direction, so nothing laid out for one
    // carries over to the other.
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        MessageFacility texts;
        const QString locale = rightToLeft ? QStringLiteral("ar_AE") : QStringLiteral("en_US");
        intl::initializeMessages(texts, locale);
        texts.setCurrentLocaleName(locale);
        QWidget window;
        window.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(700, 200);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, texts); // owned by window
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *list = new MeetingTranscriptListView;
        layout->addWidget(list);
        const QString text = S::of(texts).meetingRealtimeTranscriptPausedService();
        // The notice is the list's single row, so whatever ink is found below belongs to it or to
        // its rules.
        list->setRows({TranscriptFooterNotice{text, QStringLiteral("assets/icons/vexo/info.svg"), false}}, std::nullopt);
        window.show();
        QCoreApplication::processEvents();

        // Without an alpha channel, pixels can be compared with the background for plain equality.
        const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Taken near the bottom edge, far below the single row at the top, where nothing but the
        // background is drawn.
        const QRgb background = shot.pixel(shot.width() / 2, shot.height() - 2);
        // The bounds start crossed, so the first inked pixel sets both. If there is none, inkRight
        // stays at -1, which the assertion after the loop catches.
        int inkLeft = shot.width();
        int inkRight = -1;
        for (int y = 0; y < shot.height(); ++y) {
            // The rules run from the row's edges to the notice; their lines are not its ink.
            if (shot.pixel(1, y) != background || shot.pixel(shot.width() - 2, y) != background)
                continue;
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixel(x, y) != background) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        }
        ASSERT_GE(inkRight, 0) << "nothing drawn";
        const int width = shot.width();
        // In a viewport 700 px wide the ink has to lie between 70 and 630.
        EXPECT_GE(inkLeft, width / 10) << "the notice runs into the row's start";
        EXPECT_LE(inkRight, width - width / 10) << "the notice runs past the column's edge";
        // The middle of the ink is compared with the middle of the row: in 700 px, ink from 200 to
        // 500 gives 350, and anything from 334 to 366 passes.
        EXPECT_NEAR((inkLeft + inkRight) / 2.0, width / 2.0, 16.0) << "the notice is not centred";
    }
}
