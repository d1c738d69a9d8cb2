/*
 * Drags, copies and selects all in three meeting columns the way a user would, then checks what is
 * selected and what reaches the clipboard. A shared fixture builds a themed English window; each
 * derived fixture fills one column and shows it before a test acts, because a drag needs the pixel
 * positions of text that is already laid out. A point names its row by id, with a lane and a
 * character offset, so a selection can be followed while rows change. The range arithmetic is
 * checked without a window, and the last case saves pictures on request.
 */
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_list_text_selection.h"
#include "widgets/record/meeting_desktop_interpret_column.h"
#include "widgets/record/meeting_live_translation_column.h"
#include "widgets/record/meeting_transcript_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

using Point = VexoListTextPoint;
// A range with its ends in two lanes is refused, so the two texts of one row are addressed
// separately: the sentence through kSource, its translation through kTranslation.
constexpr int kSource = MeetingLiveTranslationColumn::kSourceLane;
constexpr int kTranslation = MeetingLiveTranslationColumn::kTranslationLane;

// Each end is handed over as a row index plus a point. The index gives the order, which the ids
// cannot, and spanIn is then asked row by row with the length the text has at that moment.
TEST(VexoListSelectionRangeTest, OrdersTheEndsAndCutsEachRowsShare)
{
    // Anchor in row 3 at 4, cursor dragged back to row 1 at 2: rows 1..3 in reading order.
    const auto range = VexoListSelectionRange::of(3, {"c", 0, 4}, 1, {"a", 0, 2});
    // The checks below reach through the optional, so a missing range has to end the test here.
    ASSERT_TRUE(range.has_value());
    struct Case
    {
        int row;
        int lane;
        int length;
        // The end is exclusive: {2, 10} in a text of 10 characters covers characters 2 to 9. A
        // default span means the row has no share in the selection.
        VexoTextSpan span;
    };
    const QList<Case> cases = {
        {0, 0, 10, {}},        // before the range
        {1, 0, 10, {2, 10}},   // first row: from the offset to its end
        {2, 0, 7, {0, 7}},     // a row in between: all of it
        {3, 0, 10, {0, 4}},    // last row: up to the offset
        {3, 0, 3, {0, 3}},     // an offset past a text that shrank is clamped
        {4, 0, 10, {}},        // after the range
        {2, 1, 7, {}},         // another lane of a covered row
        {2, 0, 0, {}},         // a row without text
    };
    for (const Case &c : cases)
        EXPECT_EQ(range->spanIn(c.row, c.lane, c.length), c.span) << c.row << "/" << c.lane << "/" << c.length;

    EXPECT_FALSE(VexoListSelectionRange::of(1, {"a", 0, 1}, 2, {"b", 1, 1}).has_value()); // two lanes
    // An index of -1 stands for an end whose row is gone. That gives no range at all, not one that
    // starts above the first row.
    EXPECT_FALSE(VexoListSelectionRange::of(-1, {"gone", 0, 1}, 2, {"b", 0, 1}).has_value());
    // Two equal ends do give a range, a collapsed one, so callers have to tell "no range" apart
    // from "nothing covered".
    EXPECT_TRUE(VexoListSelectionRange::of(2, {"b", 0, 5}, 2, {"b", 0, 5})->isCollapsed());
}

// The complete flag matters to the selection: a segment built with false is still being
// transcribed, and its sentence cannot be selected in the translation column.
MeetingSegment selectionTestSegment(const QString &id, const QString &text, bool complete = true)
{
    MeetingSegment segment;
    segment.segmentId = id;
    segment.speakerName = QStringLiteral("Ada");
    segment.segmentStartTime = QStringLiteral("00:00:12");
    segment.fixedText = text;
    segment.isComplete = complete;
    return segment;
}

MeetingTranslationTurnItem selectionTestItem(const QString &id, const QString &text)
{
    MeetingTranslationTurnItem item;
    item.segmentId = id;
    item.translatedText = text;
    item.targetLanguage = QStringLiteral("en-US");
    return item;
}

// A themed English window holding one column; drags go through the viewport as the mouse would.
class ColumnSelectionWindow : public ::testing::Test
{
protected:
    // The scopes go onto the window before a column is added, so a column finds its theme and
    // texts when it joins. The clipboard is shared by the whole process, so it is emptied to keep
    // one test's copy out of the next.
    void SetUp() override
    {
        intl::initializeMessages(texts, QStringLiteral("en_US"));
        texts.setCurrentLocaleName(QStringLiteral("en_US"));
        window.resize(760, 520);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, texts); // owned by window
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QApplication::clipboard()->clear();
    }

    // Has to run before the first drag: adding the list to the layout gives it a size, and the
    // content height then forces the rows to be laid out, so textPoint has drawn text to answer
    // for.
    void show(VexoVirtualList *list)
    {
        layout->addWidget(list);
        window.show();
        QCoreApplication::processEvents();
        (void)list->contentHeight(); // lays the rows out
    }

    // Turns both points into viewport pixels and plays press, moves and release between them. The
    // ends may come in either order, so an upward drag is written by naming the lower row first.
    static void drag(VexoVirtualList *list, const Point &from, const Point &to)
    {
        const std::optional<QPoint> start = list->textPoint(from);
        const std::optional<QPoint> end = list->textPoint(to);
        // A failed assertion leaves drag alone, not the test that called it; the caller's own
        // checks then run with no new selection.
        ASSERT_TRUE(start && end) << "the ends are not drawn text";
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, *start);
        // A move half way, then to the end: the cursor follows the pointer through the rows.
        for (const QPoint at : {(*start + *end) / 2, *end}) {
            // A move names no button of its own but carries the left one as held, which is what
            // makes it part of a drag and not a hover.
            QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(list->viewport(), &move);
        }
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, *end);
    }

    // Empties the clipboard first, so an empty result means the keys copied nothing, and text from
    // an earlier copy cannot pass for a new one.
    static QString copiedWithKeys(VexoVirtualList *list)
    {
        QApplication::clipboard()->clear();
        QTest::keySequence(list, QKeySequence::Copy);
        return QApplication::clipboard()->text();
    }

    // Opens the context menu over the viewport and picks the entry with the given text.
    static void pickFromContextMenu(VexoVirtualList *list, const QString &entry)
    {
        bool found = false;
        // Queued before the event is sent, because the menu's own event loop is where the timer is
        // expected to fire. The lambda holds found and entry by reference, so it must run before
        // this function returns.
        QTimer::singleShot(0, list, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // Without an open menu found stays false, and the expectation at the end reports the
            // missing entry.
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                if (action->text() == entry && action->isEnabled()) {
                    found = true;
                    action->trigger();
                }
            }
            // Closed even when no entry matched, since a menu left open would keep its event loop
            // running and the test would hang.
            menu->close();
        });
        const QPoint at = list->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        EXPECT_TRUE(found) << entry.toStdString() << " is not an enabled menu entry";
    }

    // Declared before the window and so destroyed after it: the widgets in the window can read
    // their texts until they are gone.
    MessageFacility texts;
    QWidget window;
    QVBoxLayout *layout = nullptr;
};

class TranslationColumnSelection : public ColumnSelectionWindow
{
protected:
    // The base SetUp comes first because show needs its layout. The middle segment is the one left
    // incomplete, so a drag from the first row to the last has to cross it, while its translation
    // is ordinary text.
    void SetUp() override
    {
        ColumnSelectionWindow::SetUp();
        column = new MeetingLiveTranslationColumn;
        inputs.segments = {selectionTestSegment("s1", "Primera frase del informe"),
                           selectionTestSegment("s2", "Todavía hablando", false),
                           selectionTestSegment("s3", "Tercera frase final")};
        inputs.items = MeetingLiveTranslationColumn::itemMap({selectionTestItem("s1", "First sentence of the report"),
                                                              selectionTestItem("s2", "Still speaking"),
                                                              selectionTestItem("s3", "Third and last sentence")});
        inputs.enabled = true;
        column->setInputs(inputs);
        show(column);
    }

    MeetingLiveTranslationColumn *column = nullptr;
    MeetingLiveTranslationInputs inputs;
};

// Offset 6 of "First sentence of the report" is where "sentence" starts, and offset 5 of "Third
// and last sentence" is the end of "Third". The row in between comes whole, and the parts are
// joined by line breaks.
TEST_F(TranslationColumnSelection, ADragThroughTranslationsCopiesEachRowsPart)
{
    drag(column, {"s1", kTranslation, 6}, {"s3", kTranslation, 5});
    // Only the translations: the sentences beside them stay out of it.
    const QString expected = QStringLiteral("sentence of the report\nStill speaking\nThird");
    EXPECT_EQ(column->selectedText(), expected);
    EXPECT_EQ(copiedWithKeys(column), expected);
    // Emptied again so the next check sees the menu's copy and not the one the keys made. Copying
    // by keys has to leave the selection in place for this to work.
    QApplication::clipboard()->clear();
    pickFromContextMenu(column, QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

// The drag begins in the last row, yet the copy comes out in reading order: from offset 8 of the
// first sentence, then the last one up to offset 7, "Tercera". The incomplete sentence between
// them adds neither text nor an empty line.
TEST_F(TranslationColumnSelection, ADragThroughSentencesSkipsTheOneStillBeingTranscribed)
{
    drag(column, {"s3", kSource, 7}, {"s1", kSource, 8}); // upwards
    EXPECT_EQ(copiedWithKeys(column), QStringLiteral("frase del informe\nTercera"));
    // A streaming sentence starts no selection of its own.
    EXPECT_FALSE(column->textPoint({"s2", kSource, 2}).has_value());
}

// The short drag picks the lane as well as "First", and Select all then fills that same lane from
// the first row to the last. The source sentences stay out.
TEST_F(TranslationColumnSelection, SelectAllTakesEveryTranslationAndASentenceThatLeavesDropsIt)
{
    drag(column, {"s1", kTranslation, 0}, {"s1", kTranslation, 5});
    pickFromContextMenu(column, QStringLiteral("Select all"));
    EXPECT_EQ(column->selectedText(),
              QStringLiteral("First sentence of the report\nStill speaking\nThird and last sentence"));
    // The first row held an end of the selection. Once its id is gone from the inputs the whole
    // selection goes too; it is not shortened to the rows that remain.
    inputs.segments.removeFirst();
    column->setInputs(inputs);
    EXPECT_FALSE(column->hasTextSelection());
    EXPECT_TRUE(copiedWithKeys(column).isEmpty());
}

TEST_F(TranslationColumnSelection, APressOutsideTheTextsClearsTheSelection)
{
    drag(column, {"s1", kTranslation, 0}, {"s3", kTranslation, 5});
    // Also guards the dereference that follows: had the drag found no drawn text, nothing would be
    // selected and the test would stop here.
    ASSERT_TRUE(column->hasTextSelection());
    // The language label above a translation is not selectable text.
    const QPoint label = *column->textPoint({"s1", kTranslation, 0}) - QPoint(0, 24);
    QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, label);
    EXPECT_FALSE(column->hasTextSelection());
}

class InterpretColumnSelection : public ColumnSelectionWindow
{
protected:
    // These cards have a single lane, 0. The third block holds just spaces, so it has a row but no
    // text to select.
    void SetUp() override
    {
        ColumnSelectionWindow::SetUp();
        list = new MeetingInterpretBlockList;
        list->setPadding(0, 20, 20);
        blocks = {{"b1", {"b1", "00:01", "**Budget** review is on track"}},
                  {"b2", {"b2", "00:02", "Hiring plan needs approval"}},
                  {"b3", {"b3", "00:03", "   "}}};
        list->setBlocks({"b1", "b2", "b3"}, blocks);
        show(list);
    }

    MeetingInterpretBlockList *list = nullptr;
    QHash<QString, MeetingInterpretBlockItem> blocks;
};

// Offsets count the rendered text: in "Budget review is on track" offset 7 is the start of
// "review", whereas in the Markdown source it would fall on the last letter of "Budget".
TEST_F(InterpretColumnSelection, ADragThroughTwoCardsCopiesTheirRenderedText)
{
    drag(list, {"b1", 0, 7}, {"b2", 0, 6});
    // The Markdown is copied as it reads, without its marks.
    const QString expected = QStringLiteral("review is on track\nHiring");
    EXPECT_EQ(list->selectedText(), expected);
    EXPECT_EQ(copiedWithKeys(list), expected);
    QApplication::clipboard()->clear();
    pickFromContextMenu(list, QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(InterpretColumnSelection, ACardThatKeepsStreamingKeepsItsSelectionAndAnEmptyCardHasNoText)
{
    drag(list, {"b1", 0, 0}, {"b1", 0, 6});
    // Text added behind the selection leaves offsets 0 to 6 on the same word, so the selection
    // survives the new content.
    blocks["b1"].content += QStringLiteral(" and under budget");
    list->setBlocks({"b1", "b2", "b3"}, blocks);
    EXPECT_EQ(list->selectedText(), QStringLiteral("Budget"));
    EXPECT_FALSE(list->textPoint({"b3", 0, 0}).has_value());
    // The id list decides which rows exist. The block is still in the hash, but without its id
    // there is no row, and the selection that stood in it is dropped.
    list->setBlocks({"b2", "b3"}, blocks);
    EXPECT_FALSE(list->hasTextSelection());
}

class TranscriptColumnSelection : public ColumnSelectionWindow
{
protected:
    void SetUp() override
    {
        ColumnSelectionWindow::SetUp();
        list = new MeetingTranscriptListView;
        list->setPadding(16, 20, 20);
        list->setRows({selectionTestSegment("s1", "Alpha beta gamma"), selectionTestSegment("s2", "Delta epsilon zeta")},
                      std::nullopt);
        // Records each reported change in order, so a test can look at the last one to see where
        // the selection ended up.
        list->setOnSelectionChanged([this](const DesktopTranscriptSelectionChange &change) { reports.append(change); });
        show(list);
    }

    MeetingTranscriptListView *list = nullptr;
    QList<DesktopTranscriptSelectionChange> reports;
};

// The drag ends in the second row, but the selection stops at the end of the first: from offset 6
// of "Alpha beta gamma" that leaves "beta gamma". The callback has to report the same text that is
// copied.
TEST_F(TranscriptColumnSelection, ADragIntoTheNextSentenceStaysInsideItsOwn)
{
    drag(list, {"s1", 0, 6}, {"s2", 0, 5});
    // A sentence is explained on its own: the selection ends with the first sentence.
    EXPECT_EQ(list->selectedSegmentId(), QStringLiteral("s1"));
    EXPECT_EQ(copiedWithKeys(list), QStringLiteral("beta gamma"));
    // Reading the last element of an empty list is not allowed, so a missing report ends the test
    // here.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().selectedText, QStringLiteral("beta gamma"));
    QApplication::clipboard()->clear();
    pickFromContextMenu(list, QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta gamma"));
}

// Select all reaches as far as a drag may here, one sentence: the row that holds "Delta" is taken
// whole and the row above it is left alone.
TEST_F(TranscriptColumnSelection, SelectAllTakesTheOneSentenceAndReportsIt)
{
    drag(list, {"s2", 0, 0}, {"s2", 0, 5});
    pickFromContextMenu(list, QStringLiteral("Select all"));
    EXPECT_EQ(list->selectedText(), QStringLiteral("Delta epsilon zeta"));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().selectedText, QStringLiteral("Delta epsilon zeta"));
}

// The selections as they look in both styles, written only when VEXO_RECORD_SHOTS names a folder
// (for looking at them, not for comparing).
TEST(MeetingColumnSelectionShots, EachColumnWithASelection)
{
    const QString folder = qEnvironmentVariable("VEXO_RECORD_SHOTS");
    // An unset variable and an empty one read the same, and both skip the case.
    if (folder.isEmpty())
        GTEST_SKIP() << "VEXO_RECORD_SHOTS not set";
    // An existing folder is fine. If it cannot be created, the saves below return false and are
    // reported there.
    QDir().mkpath(folder);
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        const QString suffix = brightness == VexoBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        // Made anew for each brightness and declared before the windows, so it outlives them at
        // the end of the round.
        MessageFacility texts;
        intl::initializeMessages(texts, QStringLiteral("en_US"));
        texts.setCurrentLocaleName(QStringLiteral("en_US"));
        // Prepares one window for a picture. The scopes come first, since the background colour is
        // read from the theme just installed, and the rows are laid out at the end so a selection
        // can be made right after.
        const auto host = [&](QWidget &window, VexoVirtualList *list) {
            window.resize(720, 360);
            new VexoThemeScope(&window, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
            new WindowTextsScope(&window, texts); // owned by window
            window.setAutoFillBackground(true);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, vexoColors(&window).backgroundSurface.toQColor());
            window.setPalette(palette);
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(list);
            window.show();
            QCoreApplication::processEvents();
            (void)list->contentHeight();
        };

        QWidget translationWindow;
        auto *translation = new MeetingLiveTranslationColumn;
        MeetingLiveTranslationInputs inputs;
        inputs.segments = {selectionTestSegment("s1", "Primera frase del informe trimestral"),
                           selectionTestSegment("s2", "Segunda frase sobre el lanzamiento"),
                           selectionTestSegment("s3", "Tercera frase final")};
        inputs.items = MeetingLiveTranslationColumn::itemMap({selectionTestItem("s1", "First sentence of the quarterly report"),
                                                              selectionTestItem("s2", "Second sentence about the launch"),
                                                              selectionTestItem("s3", "Third and last sentence")});
        inputs.enabled = true;
        translation->setInputs(inputs);
        host(translationWindow, translation);
        // Selects by points without mouse events; the ends are the same as in the drag over
        // translations, "sentence" in the first row and "Third" in the last.
        translation->selectText({"s1", kTranslation, 6}, {"s3", kTranslation, 5});
        EXPECT_TRUE(translationWindow.grab().save(QDir(folder).filePath(QStringLiteral("translation_%1.png").arg(suffix))));

        QWidget interpretWindow;
        auto *interpret = new MeetingInterpretBlockList;
        interpret->setPadding(0, 20, 20);
        interpret->setBlocks({"b1", "b2"}, {{"b1", {"b1", "00:01", "**Budget** review is on track\n\n- Marketing spend flat\n- Hiring on hold"}},
                                            {"b2", {"b2", "00:02", "Hiring plan needs approval by Friday"}}});
        host(interpretWindow, interpret);
        // Runs from "review" in the first card, across its bullet points, to the end of "Hiring
        // plan", which is 11 characters long.
        interpret->selectText({"b1", 0, 7}, {"b2", 0, 11});
        EXPECT_TRUE(interpretWindow.grab().save(QDir(folder).filePath(QStringLiteral("interpret_%1.png").arg(suffix))));

        QWidget transcriptWindow;
        auto *transcript = new MeetingTranscriptListView;
        transcript->setPadding(16, 20, 20);
        transcript->setRows({selectionTestSegment("s1", "Alpha beta gamma delta"), selectionTestSegment("s2", "Epsilon zeta eta")},
                            std::nullopt);
        host(transcriptWindow, transcript);
        // Characters 6 to 15 of the first sentence, "beta gamma".
        transcript->selectSpan(QStringLiteral("s1"), 6, 16);
        EXPECT_TRUE(transcriptWindow.grab().save(QDir(folder).filePath(QStringLiteral("transcript_%1.png").arg(suffix))));
    }
}

} // namespace
