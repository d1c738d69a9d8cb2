/*
 * Checks what the columns and panels of a recording meeting show: live translations,
 * interpretation cards, the word panel and the mark button. Small builders make segments and
 * items, and a window wrapper supplies theme, English texts and a layout. Many cases put the same
 * content into two widgets, one updated in steps and one filled at once, and require equal texts,
 * heights or pixels. Others look for drawn ink in a grabbed image to find where text stands. The
 * word panel runs over a controller whose service is fed prepared stream frames, so loading,
 * failure and retry can be brought about on purpose.
 */
#include "generated/l10n.h"
#include "i18n/messages_all.h"
#include "services/meeting/meeting_word_interpret_http_service.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "services/meeting/word_interpret_controller.h"
#include "tests/net/meeting/meeting_net_support.h"
#include "theme/vexo_foundation.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_desktop_interpret_column.h"
#include "widgets/record/meeting_live_translation_column.h"
#include "widgets/record/meeting_record_desktop_grid.h"
#include "widgets/record/meeting_word_interpret_floating_host.h"
#include "widgets/record/meeting_word_interpret_panel.h"

#include <functional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vexo;

namespace {

// A finished sentence with no speaker and no time. Sentences still streaming are made from it by
// setting tmpText afterwards.
MeetingSegment columnsTestSegment(const QString &id, const QString &text)
{
    MeetingSegment segment;
    segment.segmentId = id;
    segment.fixedText = text;
    segment.isComplete = true;
    return segment;
}

// Leaving the language out is a case of its own: the row's label then has to come from the target
// language that was asked for.
MeetingTranslationTurnItem columnsTestItem(const QString &id, const QString &text, std::optional<QString> language = {},
                                           bool error = false)
{
    MeetingTranslationTurnItem item;
    item.segmentId = id;
    item.translatedText = text;
    item.targetLanguage = std::move(language);
    item.isError = error;
    return item;
}

// Feeds the column's static helpers directly, so no window is needed. The text, label, failed and
// placeholder answers are checked separately because each derives its result from the items on its
// own.
TEST(MeetingLiveTranslationColumnTest, EachRowShowsItsTranslationOrWhyNot)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    const S s = texts.current();
    using Column = MeetingLiveTranslationColumn;
    // Six entries give four items: the second "b" replaces the first, and the one without a
    // segment id is dropped as it belongs to no row.
    const auto items = Column::itemMap({columnsTestItem("a", " Hola "), columnsTestItem("b", "ignored"),
                                        columnsTestItem("b", "", QStringLiteral("ja-JP")),
                                        columnsTestItem("c", "x", QStringLiteral("ko-KR"), true), columnsTestItem("", "orphan"),
                                        columnsTestItem("d", "Bonjour", QStringLiteral("xx-YY"))});
    EXPECT_EQ(items.size(), 4);
    struct Case
    {
        QString id;
        bool enabled;
        QString text;
        QString label;
        bool failed;
        bool placeholder;
    };
    // The "b" rows show how the label is chosen. With translation on and no text yet it names the
    // target, English; with translation off it names the item's own language, Japanese. The failed
    // "c" keeps its own language, and the spaces around "Hola" are cut.
    const QList<Case> cases = {
        {"a", true, "Hola", "English translation", false, false},
        {"b", true, "Translating...", "English translation", false, true}, // a later empty item replaced the text
        {"b", false, "—", "Japanese translation", false, true},
        {"c", true, "Translation failed", "Korean translation", true, false},
        {"d", true, "Bonjour", "English translation", false, false}, // an unknown code falls back to the target
        {"new", true, "Translating...", "English translation", false, true},
        {"new", false, "—", "English translation", false, true},
    };
    for (const Case &c : cases) {
        const MeetingSegment segment = columnsTestSegment(c.id, "source");
        SCOPED_TRACE(c.id.toStdString() + (c.enabled ? " on" : " off"));
        EXPECT_EQ(Column::translationDisplayText(s, segment, items, c.enabled), c.text);
        EXPECT_EQ(Column::translationLabelForSegment(s, segment, items, c.enabled, MeetingTranslationTarget::enUS), c.label);
        // This answer and the next take no enabled flag, so two cases with the same id must expect
        // the same values whether translation is on or off.
        EXPECT_EQ(Column::isFailedTranslation(segment, items), c.failed);
        EXPECT_EQ(Column::isPlaceholderTranslation(segment, items), c.placeholder);
    }
    // While a sentence streams, its text is the fixed part followed directly by the temporary one,
    // with no space put in: "Hel" and "lo" make "Hello".
    MeetingSegment streaming = columnsTestSegment("e", "Hel");
    streaming.tmpText = QStringLiteral("lo");
    EXPECT_EQ(Column::segmentSourceText(streaming), QStringLiteral("Hello"));
}

// A themed English window for one column or panel.
class RecordColumnsWindow
{
public:
    // The texts are taken by reference and handed to a scope in the window, so the caller has to
    // declare them before this object.
    explicit RecordColumnsWindow(MessageFacility &texts, QSize size = {520, 600}, VexoBrightness brightness = VexoBrightness::light)
    {
        window.resize(size);
        new VexoThemeScope(&window, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, texts); // owned by window
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Called apart from construction so a test can add its widgets first; the events processed
    // here give them their sizes before anything is measured.
    void show()
    {
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget window;
    QVBoxLayout *layout = nullptr;
};

TEST(MeetingLiveTranslationColumnTest, TheFooterIsTheLastRowAndBlankFootersAddNone)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    RecordColumnsWindow host(texts);
    auto *column = new MeetingLiveTranslationColumn;
    host.layout->addWidget(column);
    host.show();
    MeetingLiveTranslationInputs inputs;
    inputs.segments = {columnsTestSegment("a", "One"), columnsTestSegment("b", "   ")};
    // A footer of spaces is the starting point. The height taken with it is what a footer with
    // words has to exceed.
    inputs.footerText = QStringLiteral("   ");
    column->setInputs(inputs);
    const int withoutFooter = column->contentHeight();
    EXPECT_GT(withoutFooter, 0);
    inputs.footerText = QStringLiteral("Live transcription paused and will resume when you reconnect.");
    column->setInputs(inputs);
    EXPECT_GT(column->contentHeight(), withoutFooter);
    EXPECT_EQ(column->rowHeight(1), 0); // a blank sentence is an empty row
}

// What each row lays out, as painting and copying read it: each sentence and each translation.
class TranslationColumnProbe : public MeetingLiveTranslationColumn
{
public:
    // Lists two entries for each row, the sentence and then its translation, so row 1 is found at
    // indexes 2 and 3. The content height is asked for first because it lays out the rows whose
    // texts are read.
    QStringList shown()
    {
        (void)contentHeight();
        QStringList out;
        for (int row = 0; row < rowCount(); ++row) {
            for (const int lane : {kSourceLane, kTranslationLane})
                out << selectableText(row, lane, {0, selectableLength(row, lane)});
        }
        return out;
    }
};

// A column that is handed only what changed shows what one handed everything shows, step by step.
TEST(MeetingLiveTranslationColumnTest, UpdatesShowWhatTheWholeInputsShow)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    RecordColumnsWindow host(texts, {1040, 600});
    // Both columns are stacked in one window and so have the same width. The first gets whole
    // inputs once and then just updates; the second gets whole inputs at each step and serves as
    // the expected result.
    auto *updated = new TranslationColumnProbe;
    auto *whole = new TranslationColumnProbe;
    host.layout->addWidget(updated);
    host.layout->addWidget(whole);
    host.show();

    MeetingLiveTranslationInputs inputs;
    inputs.segments = {columnsTestSegment("s1", "Uno"), columnsTestSegment("s2", "Dos"), columnsTestSegment("s3", "Tres")};
    inputs.items = MeetingLiveTranslationColumn::itemMap({columnsTestItem("s1", "One"), columnsTestItem("s2", "Two")});
    inputs.enabled = true;
    updated->setInputs(inputs);

    // A step writes the same change twice, into the partial update and into the running inputs. If
    // the two disagree, the comparison fails even though the column did what it was told.
    struct Step
    {
        const char *name;
        std::function<void(MeetingLiveTranslationUpdate &, MeetingLiveTranslationInputs &)> change;
    };
    const auto setItem = [](MeetingLiveTranslationUpdate &u, MeetingLiveTranslationInputs &in, const char *id, const char *text) {
        u.changedItems.insert(QString::fromLatin1(id), columnsTestItem(id, text));
        in.items.insert(QString::fromLatin1(id), columnsTestItem(id, text));
    };
    // The steps build on each other, since the inputs carry over from one to the next; moving or
    // removing one changes the state the later ones start from.
    const Step steps[] = {
        {"a translation arrives for a row above the handed ones",
         [&](auto &u, auto &in) { setItem(u, in, "s3", "Three"); }},
        {"a translation is replaced", [&](auto &u, auto &in) { setItem(u, in, "s1", "First"); }},
        {"a translation goes",
         [](auto &u, auto &in) {
             // An entry without a value removes the translation. An id that is not in changedItems
             // keeps the translation it has.
             u.changedItems.insert(QStringLiteral("s2"), std::nullopt);
             in.items.remove(QStringLiteral("s2"));
         }},
        {"the rows from the second one are handed again, one changed and one new",
         [](auto &u, auto &in) {
             // The rows given replace the old ones from index 1 to the end: s1 stays, s2 and s3
             // are handed over again, and s4 is new.
             u.firstRow = 1;
             u.rows = {columnsTestSegment("s2", "Dos, revisado"), columnsTestSegment("s3", "Tres"), columnsTestSegment("s4", "Cuatro")};
             in.segments = {in.segments[0], u.rows[0], u.rows[1], u.rows[2]};
         }},
        {"a sentence leaves from the middle and a translation comes with it",
         [&](auto &u, auto &in) {
             // The column holds s1, s2, s3, s4. Replacing from index 2 with s4 alone leaves s1,
             // s2, s4, which is how a sentence leaves the middle.
             u.firstRow = 2;
             u.rows = {columnsTestSegment("s4", "Cuatro")};
             in.segments = {in.segments[0], in.segments[1], u.rows[0]};
             setItem(u, in, "s4", "Four");
         }},
        {"translation switched off", [](auto &, auto &in) { in.enabled = false; }},
        {"another target", [](auto &u, auto &in) {
             in.enabled = true;
             in.target = MeetingTranslationTarget::jaJP;
             (void)u;
         }},
        {"every row goes",
         [](auto &u, auto &in) {
             // Starting at 0 with no rows to follow empties the column. The translations are not
             // touched by this.
             u.firstRow = 0;
             in.segments.clear();
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // A new update for each step, as the previous one was moved away. A step that leaves
        // firstRow alone hands over no rows, and the column has to keep those it has.
        MeetingLiveTranslationUpdate update;
        step.change(update, inputs);
        // Both settings travel with each update, changed or not; otherwise an update's default
        // would overwrite a value set by an earlier step.
        update.enabled = inputs.enabled;
        update.target = inputs.target;
        updated->update(std::move(update));
        whole->setInputs(inputs);
        EXPECT_EQ(updated->shown(), whole->shown());
        // The translation of a sentence that has left stays among the items: s3 is gone from the
        // rows by the fifth step, yet both sides still hold "Three".
        EXPECT_EQ(updated->inputs().items, inputs.items);
        EXPECT_EQ(updated->inputs().segments.size(), inputs.segments.size());
    }
}

// A long meeting's translation rows keep their heights but not all their laid-out texts: an old row,
// let go behind many newer ones, still shows and selects its own sentence and translation.
TEST(MeetingLiveTranslationColumnTest, AnOldRowStillShowsAndSelectsItsTextsBehindManyNewerOnes)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    RecordColumnsWindow host(texts, {900, 600});
    auto *column = new TranslationColumnProbe;
    host.layout->addWidget(column);
    host.show();
    MeetingLiveTranslationInputs inputs;
    inputs.enabled = true;
    inputs.segments = {columnsTestSegment("s0", "Primera frase del informe")};
    inputs.items = MeetingLiveTranslationColumn::itemMap({columnsTestItem("s0", "First sentence of the report")});
    column->setInputs(inputs);
    // Height and texts are noted while this is the single row, so they come from its first layout
    // and can be compared after that layout has been let go.
    const int firstHeight = column->rowHeight(0);
    const QStringList firstShown = column->shown();
    // Adds one sentence at a time and paints at the bottom after each, as a meeting in progress
    // does, so the oldest row falls further and further behind what is drawn.
    for (int i = 1; i <= 5 * MeetingLiveTranslationColumn::kLaidOutRows; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        inputs.segments.append(columnsTestSegment(id, QStringLiteral("Frase %1 de la reunión").arg(i)));
        inputs.items.insert(id, columnsTestItem(id, QStringLiteral("Sentence %1 of the meeting").arg(i)));
        column->setInputs(inputs);
        column->jumpToBottom();
        (void)column->viewport()->grab();
    }
    // The bound is twice kLaidOutRows while more than five times as many rows exist, so the count
    // cannot be met by keeping them all.
    EXPECT_LE(column->laidOutRowCount(), 2 * MeetingLiveTranslationColumn::kLaidOutRows);
    // Back to the top, and painted there, so the first row has to lay its texts out again before
    // it is compared.
    column->verticalScrollBar()->setValue(0);
    (void)column->viewport()->grab();
    EXPECT_EQ(column->rowHeight(0), firstHeight);
    EXPECT_EQ(column->shown().mid(0, 2), firstShown.mid(0, 2));
    column->selectText({"s0", MeetingLiveTranslationColumn::kTranslationLane, 0},
                       {"s0", MeetingLiveTranslationColumn::kTranslationLane, 5});
    EXPECT_EQ(column->selectedText(), QStringLiteral("First"));
    column->selectText({"s1", MeetingLiveTranslationColumn::kSourceLane, 0}, {"s1", MeetingLiveTranslationColumn::kSourceLane, 5});
    EXPECT_EQ(column->selectedText(), QStringLiteral("Frase"));
    // Checked a second time because shown has just read the texts of all the rows and two old rows
    // were selected: reading must not leave everything laid out.
    EXPECT_LE(column->laidOutRowCount(), 2 * MeetingLiveTranslationColumn::kLaidOutRows);
}

// Finds the first and last pixel row that holds ink below the title and takes their middle as the
// middle of the text, then compares it with the area the column reports for it. Both directions
// are run because the end padding changes sides.
TEST(MeetingDesktopInterpretColumnTest, TheGeneratingTextStandsInTheColumnsMiddleClearOfItsBottomPadding)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        RecordColumnsWindow host(texts, {380, 600});
        // Set before the column is added, so the column takes the direction over from its window
        // when it joins.
        host.window.setLayoutDirection(direction);
        RealtimeInterpretController controller(nullptr);
        auto *column = new MeetingDesktopInterpretColumn(&controller);
        host.layout->addWidget(column);
        column->setGenerating(true);
        host.show();
        const QWidget *title = column->findChild<VexoText *>();
        ASSERT_NE(title, nullptr);
        const int gutter = int(vexoSpace(column).pageGutter());
        // Rows below the title that hold text ink.
        const QImage image = column->grab().toImage();
        int first = -1;
        int last = -1;
        // Starts a little below the title so that none of its own ink is counted.
        for (int y = title->geometry().bottom() + 2; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // One dark pixel is enough to count the whole row. In the light style text is
                // darker than this grey and the background lighter.
                if (qGray(image.pixel(x, y)) < 170) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
            }
        }
        ASSERT_GE(first, 0) << "the generating text is drawn";
        EXPECT_LT(last, column->height() - gutter) << "clear of the bottom padding";
        const QRect area = column->emptyTextArea();
        // The bottom of a QRect is its last row inside, hence the 1: with a column 600 high and a
        // gutter of 20, say, the area ends at row 579.
        EXPECT_EQ(area.bottom(), column->height() - gutter - 1);
        EXPECT_GT(area.top(), title->geometry().bottom());
        // The tolerance allows for ink that does not fill its line evenly above and below the
        // middle.
        EXPECT_NEAR((first + last) / 2.0, area.center().y(), 12) << "centred in the blocks' place";
        // The end padding keeps it off the scrollbar's side.
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(area.right(), column->width() - gutter - 1);
        else
            EXPECT_EQ(area.left(), gutter);
    }
}

TEST(MeetingDesktopInterpretColumnTest, ABlocksTimeStandsAtTheStartOfItsRowInEitherDirectionAndFollowsTheBlock)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        RecordColumnsWindow host(texts, {380, 600});
        host.window.setLayoutDirection(direction);
        auto *list = new MeetingInterpretBlockList;
        host.layout->addWidget(list);
        list->setBlocks({"b1"}, {{"b1", {"b1", "00:09", "Ship on Friday"}}});
        host.show();
        // The time's ink, in the band above the card.
        const QImage image = list->viewport()->grab().toImage();
        // The limits start crossed over, so the first dark pixel sets both. If none is found,
        // right stays at -1 and the assertion after the loop stops the test.
        int left = image.width();
        int right = -1;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // The alpha check is needed because a fully transparent pixel also has a low grey
                // value and would count as ink.
                if (qAlpha(px) > 128 && qGray(px) < 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // In an image 380 pixels wide the time has to end before pixel 126 when reading left to
        // right, and begin after pixel 253 when reading right to left.
        ASSERT_GE(right, 0) << "the time is drawn";
        if (direction == Qt::LeftToRight)
            EXPECT_LT(right, image.width() / 3);
        else
            EXPECT_GT(left, image.width() * 2 / 3);

        // The time is shaped once and kept: a new time for the block is drawn as a fresh card draws it.
        const auto timeBand = [](MeetingInterpretBlockList *shown) {
            return shown->viewport()->grab().toImage().copy(0, 0, shown->viewport()->width(), 16);
        };
        const QImage first = timeBand(list);
        // Only the time differs from the block shown so far, so a change in the band can come from
        // nothing else, and a kept drawing of "00:09" would show up.
        const MeetingInterpretBlockItem moved{"b1", "01:47", "Ship on Friday"};
        list->setBlocks({"b1"}, {{"b1", moved}});
        auto *fresh = new MeetingInterpretBlockList;
        // The second list takes part of the first one's height but not of its width, so the two
        // bands at the top still match in size.
        host.layout->addWidget(fresh);
        fresh->setBlocks({"b1"}, {{"b1", moved}});
        QCoreApplication::processEvents();
        const QImage shown = timeBand(list);
        // Differing from the old picture shows that the time was redrawn; matching the fresh card
        // shows that it was redrawn correctly. Either check alone would let the other fault
        // through.
        EXPECT_NE(shown, first) << "the time was drawn again";
        EXPECT_TRUE(shown == timeBand(fresh)) << "the new time as a fresh card draws it";
    }
}

TEST(MeetingDesktopInterpretColumnTest, TheTitleStandsAtTheStartEdgeInEitherDirection)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        RecordColumnsWindow host(texts, {380, 600});
        host.window.setLayoutDirection(direction);
        auto *column = new MeetingDesktopInterpretColumn(nullptr);
        host.layout->addWidget(column);
        host.show();
        auto *title = column->findChild<VexoText *>();
        ASSERT_NE(title, nullptr);
        // The title's ink, which lines up with the cards' start edge; the scrollbar's gutter lies at the end.
        const QImage image = title->grab().toImage();
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // The limit is lower than in the time's case, so just the darker pixels of the
                // title count; the alpha check again keeps out transparent ones.
                if (qAlpha(px) > 128 && qGray(px) < 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, 0) << "the title is drawn";
        // The ink was found in the title's own coordinates. Its origin within the column has to be
        // added before it can be measured against the column's edges.
        const QPoint origin = title->mapTo(column, QPoint(0, 0));
        if (direction == Qt::LeftToRight)
            EXPECT_LT(origin.x() + left, 6);
        else
            EXPECT_GT(origin.x() + right, column->width() - 6);
    }
}

// With no blocks the text depends on the generating flag alone. The second half then grows one
// card and measures it right after the change and again when the growth is over.
TEST(MeetingDesktopInterpretColumnTest, EmptyTextFollowsThePhaseAndBlocksGrowInPlace)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    RecordColumnsWindow host(texts, {380, 600});
    RealtimeInterpretController controller(nullptr);
    auto *column = new MeetingDesktopInterpretColumn(&controller);
    host.layout->addWidget(column);
    host.show();
    column->setGenerating(true);
    EXPECT_TRUE(column->showsEmptyText());
    EXPECT_EQ(column->emptyText(), QStringLiteral("Generating live insights for you"));
    column->setGenerating(false);
    EXPECT_EQ(column->emptyText(), QStringLiteral("Insights will appear here once generated."));

    MeetingInterpretBlockList *list = column->list();
    QHash<QString, MeetingInterpretBlockItem> blocks{{"b1", {"b1", "00:01", "**Decision**: ship on Friday"}}};
    list->setBlocks({"b1"}, blocks);
    (void)list->contentHeight(); // lays the card out
    const double first = list->cardHeight("b1");
    EXPECT_GT(first, 0);
    blocks["b1"].content += QStringLiteral("\n\n- owner: Ann\n- risk: the pilot slips\n- next: review on Monday");
    list->setBlocks({"b1"}, blocks);
    (void)list->contentHeight();
    EXPECT_LT(list->cardHeight("b1") - first, 1); // the card starts growing from where it was
    // Waits for the length of the growth plus a margin for late timer events, since the final
    // height is reached by the animation and not by setBlocks.
    QTest::qWait(MeetingInterpretBlockList::kGrowMs + 120);
    (void)list->contentHeight();
    EXPECT_GT(list->cardHeight("b1"), first + 40);
    list->setBlocks({"b1", "missing"}, blocks);
    EXPECT_EQ(list->rowHeight(1), 0); // an id without a block is an empty row
}

// An English window with two interpretation columns: one whose cards grow, and one that lays the
// same text out at once.
struct GrowingInterpretColumns
{
    // The comma expression loads the messages and picks the locale before the window is built,
    // then yields texts itself as the constructor's argument. The two columns exist by the time
    // the body adds them to the layout.
    explicit GrowingInterpretColumns(QSize size, VexoBrightness brightness = VexoBrightness::light)
        : host((intl::initializeMessages(texts, QStringLiteral("en_US")), texts.setCurrentLocaleName(QStringLiteral("en_US")), texts),
               size, brightness)
    {
        host.layout->addWidget(column);
        host.layout->addWidget(reference);
        host.show();
    }
    // The order of the members matters: texts is used to build host, and it must outlive the
    // window, which is destroyed before it.
    MessageFacility texts;
    RecordColumnsWindow host;
    MeetingDesktopInterpretColumn *column = new MeetingDesktopInterpretColumn(nullptr); // owned by the window
    MeetingDesktopInterpretColumn *reference = new MeetingDesktopInterpretColumn(nullptr); // owned by the window
};

// A block that grows animates its own card to the full height of its new text and then stops;
// the frames repaint from that card down, never the cards above it.
TEST(MeetingDesktopInterpretColumnTest, AGrowingCardEndsAtItsFullHeightAndRepaintsFromItsRowDown)
{
    GrowingInterpretColumns columns({380, 700});
    MeetingDesktopInterpretColumn *reference = columns.reference;
    MeetingInterpretBlockList *list = columns.column->list();
    QHash<QString, MeetingInterpretBlockItem> blocks{{"b1", {"b1", "00:01", "**Decision**: ship on Friday"}},
                                                     {"b2", {"b2", "00:09", "Owner: Ann"}}};
    list->setBlocks({"b1", "b2"}, blocks);
    list->show();
    // Gives an animation more than enough time to end, so the assertion below holds for a settled
    // list and the paints recorded later belong to the growth alone.
    QTest::qWait(MeetingInterpretBlockList::kGrowMs + 60);
    ASSERT_FALSE(list->growing()) << "a first layout does not animate";

    // Notes the top edge of each region the viewport is asked to paint. Returning false lets the
    // paint go on, so watching does not change what is drawn.
    struct PaintTops : QObject
    {
        QList<int> tops;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                tops.append(static_cast<QPaintEvent *>(event)->rect().top());
            return false;
        }
    } painted;
    // Installed after the first layout has settled; paints from before the growth cover the whole
    // viewport and would break the comparison with the second card's top.
    list->viewport()->installEventFilter(&painted);
    blocks["b2"].content += QStringLiteral("\n\n- risk: the pilot slips\n- next: review on Monday");
    list->setBlocks({"b1", "b2"}, blocks);
    (void)list->contentHeight();
    EXPECT_TRUE(list->growing());
    QTest::qWait(MeetingInterpretBlockList::kGrowMs + 120);
    // Taken off before the reference list is filled and laid out, so those steps cannot add paints
    // to the record.
    list->viewport()->removeEventFilter(&painted);
    EXPECT_FALSE(list->growing()) << "the frames stop once the card is grown";

    // This list sees both cards for the first time with their full text, so they take their final
    // heights at once and give the values the grown cards must reach.
    reference->list()->setBlocks({"b1", "b2"}, blocks);
    reference->list()->show();
    (void)reference->list()->contentHeight();
    (void)list->contentHeight();
    EXPECT_DOUBLE_EQ(list->cardHeight("b2"), reference->list()->cardHeight("b2"));
    EXPECT_DOUBLE_EQ(list->cardHeight("b1"), reference->list()->cardHeight("b1"));
    ASSERT_FALSE(painted.tops.isEmpty()) << "the growing card was never repainted";
    // A row's top is given in the content's coordinates, so the scroll position is taken off to
    // compare it with painted regions, which are in the viewport's.
    const int secondTop = list->rowTop(1) - list->verticalScrollBar()->value();
    // With a top of 0 or less the next check would pass whatever was painted, as no painted region
    // starts above 0.
    ASSERT_GT(secondTop, 0);
    EXPECT_GE(*std::min_element(painted.tops.cbegin(), painted.tops.cend()), secondTop)
        << "a frame repainted the card above the growing one";
}

// The frames of a growth copy the card's text rendered once, and each shows it as the card drawn
// at once does; a text that changes again mid-growth is rendered anew, in either brightness.
TEST(MeetingDesktopInterpretColumnTest, AGrowingCardRendersItsTextOnceAndEachFrameShowsItAsTheGrownCard)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(brightness == VexoBrightness::light ? "light" : "dark");
        GrowingInterpretColumns columns({380, 900}, brightness);
        MeetingDesktopInterpretColumn *reference = columns.reference;
        MeetingInterpretBlockList *list = columns.column->list();
        QHash<QString, MeetingInterpretBlockItem> blocks{{"b1", {"b1", "00:01", "**Decision**: ship on Friday"}},
                                                         {"b2", {"b2", "00:09", "Owner: **Ann**"}}};
        list->setBlocks({"b1", "b2"}, blocks);
        list->show();
        reference->list()->show();
        (void)list->contentHeight();
        ASSERT_FALSE(list->growing());
        // The images are compared pixel by pixel later on, which means something only if both
        // lists break their lines at the same width.
        ASSERT_EQ(list->size(), reference->list()->size());

        // The frames a growth paints, made here one after another: nothing runs the animation
        // between them, so each is a frame of the same growth.
        const auto paintGrowthFrames = [&](int frames) {
            // This repaint may render the text. The count is taken after it, so the result covers
            // just the frames that should copy what was rendered.
            list->viewport()->repaint(); // what was pending, and the growth's first frame
            const int top = list->rowTop(1) - list->verticalScrollBar()->value();
            const int before = list->cardTextRenders();
            // Each repaint covers the strip from the growing row down to the viewport's end, and
            // repaint draws at once, with no return to the event loop in between.
            for (int i = 0; i < frames; ++i)
                list->viewport()->repaint(QRect(0, top, list->viewport()->width(), list->viewport()->height() - top));
            return list->cardTextRenders() - before;
        };
        // The growing row as far as it is drawn, short of the card's rounded lower edge, against
        // the same rows of the list that shows the text grown.
        const auto expectFrameShowsTheGrownText = [&](const QString &why) {
            reference->list()->setBlocks({}, {}); // its cards go, so the next take their heights at once
            reference->list()->setBlocks({"b1", "b2"}, blocks);
            (void)reference->list()->contentHeight();
            ASSERT_FALSE(reference->list()->growing());
            // Each list's own scroll: the growing one keeps its end in view.
            const auto rowOnScreen = [](MeetingInterpretBlockList *of, int height) {
                return QRect(0, of->rowTop(1) - of->verticalScrollBar()->value(), of->viewport()->width(), height);
            };
            // A row 96 pixels high is compared over its upper 80, since the lower edge moves with
            // the growth and differs from that of the finished card.
            const int height = list->rowHeight(1) - 16;
            // Makes sure enough of the row remains to hold text; a strip of a few pixels could
            // match without showing anything.
            ASSERT_GT(height, 20);
            const QRect growingRow = rowOnScreen(list, height);
            const QRect grownRow = rowOnScreen(reference->list(), height);
            // Both strips must lie inside their viewports, because copying beyond an image's edge
            // gives blank pixels that would be compared as if they were drawn.
            ASSERT_LE(growingRow.bottom(), list->viewport()->height());
            ASSERT_LE(grownRow.bottom(), reference->list()->viewport()->height());
            const QImage growing = list->viewport()->grab().toImage().copy(growingRow);
            const QImage grown = reference->list()->viewport()->grab().toImage().copy(grownRow);
            EXPECT_TRUE(growing == grown) << why.toStdString();
        };

        blocks["b2"].content += QStringLiteral("\n\n- risk: the pilot slips\n- next: review on Monday");
        list->setBlocks({"b1", "b2"}, blocks);
        (void)list->contentHeight();
        ASSERT_TRUE(list->growing());
        // Five frames of one growth and no further rendering: the first repaint in the helper has
        // already drawn the text they copy.
        EXPECT_EQ(paintGrowthFrames(5), 0) << "a frame of the growth rendered the text again";
        expectFrameShowsTheGrownText(QStringLiteral("a frame of the growth differs from the card drawn at once"));

        // Replaces the text while the card is still growing. The helper's first repaint may render
        // the new text once, and the three frames after it must not.
        blocks["b2"].content = QStringLiteral("Owner: **Bo**\n\n- the pilot moved to May");
        list->setBlocks({"b1", "b2"}, blocks);
        (void)list->contentHeight();
        EXPECT_EQ(paintGrowthFrames(3), 0) << "a frame of the growth rendered the changed text again";
        // The count alone could not tell a reused old picture from a correct new one, so the
        // pixels are checked against a list that knows just the changed text.
        expectFrameShowsTheGrownText(QStringLiteral("a frame shows the text from before the change"));
    }
}

// On the translation tab the interpretation column is hidden while its blocks keep streaming: a
// card that grows there takes its full height at the next frame, so no frames run for nobody.
TEST(MeetingDesktopInterpretColumnTest, ACardThatGrowsWhileHiddenTakesItsHeightAtOnce)
{
    GrowingInterpretColumns columns({380, 700});
    MeetingDesktopInterpretColumn *reference = columns.reference;
    MeetingInterpretBlockList *list = columns.column->list();
    QHash<QString, MeetingInterpretBlockItem> blocks{{"b1", {"b1", "00:01", "**Decision**: ship on Friday"}}};
    list->setBlocks({"b1"}, blocks);
    list->show();
    (void)list->contentHeight();
    ASSERT_FALSE(list->growing());

    // Hidden after a first layout, so the card has an earlier height it could grow from; a card
    // seen for the first time would not animate anyway.
    list->hide();
    blocks["b1"].content += QStringLiteral("\n\n- owner: Ann\n- risk: the pilot slips\n- next: review on Monday");
    list->setBlocks({"b1"}, blocks);
    (void)list->contentHeight();
    // That is 68 milliseconds. The wait has to stay well below the length of the growth, or a card
    // that did animate would be finished too.
    QTest::qWait(3 * 16 + 20); // a few frames, far less than the growth takes when shown
    EXPECT_FALSE(list->growing()) << "a hidden card still animates";
    reference->list()->setBlocks({"b1"}, blocks);
    reference->list()->show();
    (void)reference->list()->contentHeight();
    // Not growing is not enough: the card must stand at its full new height and not at the one it
    // had when the list was hidden.
    EXPECT_DOUBLE_EQ(list->cardHeight("b1"), reference->list()->cardHeight("b1"));
}

// A long meeting keeps only the recent cards' texts laid out; its first card, far behind the
// newest ones, keeps its height and still shows and selects its own text when the user scrolls
// back to it.
TEST(MeetingDesktopInterpretColumnTest, AnOldCardStillShowsAndSelectsItsTextBehindManyNewerOnes)
{
    MessageFacility texts;
    intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    RecordColumnsWindow host(texts, {380, 600});
    auto *column = new MeetingDesktopInterpretColumn(nullptr);
    host.layout->addWidget(column);
    host.show();
    MeetingInterpretBlockList *list = column->list();
    list->show();
    QStringList order{"b0"};
    QHash<QString, MeetingInterpretBlockItem> blocks{{"b0", {"b0", "00:00", "**Kickoff**: budget approved for the pilot"}}};
    list->setBlocks(order, blocks);
    // Taken while this is the only card, to be compared once its laid-out text has been let go and
    // the list has scrolled back.
    const int firstHeight = list->rowHeight(0);
    for (int i = 1; i <= 3 * MeetingInterpretBlockList::kLaidOutCards; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        order << id;
        // The minute is padded to two digits, so card 7 gets "00:07". Ids and texts carry the
        // number too, which makes each card different from the others.
        blocks.insert(id, {id, QStringLiteral("00:%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Point %1 of the review").arg(i)});
        list->setBlocks(order, blocks);
        // Going to the bottom and handling the events lets the newest card be painted each time,
        // which is what moves the first one out of the recent cards.
        list->jumpToBottom();
        QCoreApplication::processEvents();
    }
    // Here the limit is kLaidOutCards itself, with three times as many cards added behind the
    // first.
    EXPECT_LE(list->laidOutCardCount(), MeetingInterpretBlockList::kLaidOutCards);
    list->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    (void)list->viewport()->grab();
    EXPECT_EQ(list->rowHeight(0), firstHeight);
    // The offsets count the rendered text, so 0 to 7 is "Kickoff" without the asterisks around it
    // in the source.
    list->selectText({"b0", 0, 0}, {"b0", 0, 7});
    EXPECT_EQ(list->selectedText(), QStringLiteral("Kickoff"));
    list->selectText({"b1", 0, 0}, {"b1", 0, 5});
    EXPECT_EQ(list->selectedText(), QStringLiteral("Point"));
}

TEST(MeetingWordInterpretPanelTest, SelectionsAreQuotedOnce)
{
    struct Case
    {
        QString in;
        QString out;
    };
    // Spaces around the text are cut before quoting, and blank text stays empty instead of
    // becoming a pair of quotes. Text is left alone if it has a quote mark at both ends; with one
    // at the start alone it is wrapped like any other.
    const QList<Case> cases = {
        {"  word ", "“word”"}, {"", ""}, {"   ", ""}, {"“kept”", "“kept”"}, {"\"ascii\"", "\"ascii\""}, {"“half", "““half”"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(meetingQuotedSelection(c.in), c.out) << c.in.toStdString();
}

TEST(MeetingWordInterpretPanelTest, ResultModesFollowTheControllerState)
{
    using Status = MeetingWordInterpretStatus;
    struct Case
    {
        QString content;
        Status status;
        bool loading;
        bool hasContent;
        bool busy;
        bool failed;
    };
    // Loading or streaming makes the panel busy, but a failure ends that even while loading is
    // still set, as the fourth case shows. Text of spaces counts as no content, and a failure may
    // stand beside text that had already arrived.
    const QList<Case> cases = {
        {"", Status::idle, true, false, true, false},      {"", Status::streaming, false, false, true, false},
        {"text", Status::streaming, true, true, true, false}, {"text", Status::failed, true, true, false, true},
        {"  ", Status::failed, false, false, false, true},  {"", Status::idle, false, false, false, false},
        {"done", Status::success, false, true, false, false},
    };
    for (const Case &c : cases) {
        const auto mode = MeetingWordInterpretResultMode::of(c.content, c.status, c.loading);
        EXPECT_EQ(mode.hasContent, c.hasContent);
        EXPECT_EQ(mode.busy, c.busy);
        EXPECT_EQ(mode.failed, c.failed);
    }
}

// The word panel over a controller that talks to the stand-in gateway.
class WordPanelTest : public test::MeetingServiceFixture
{
protected:
    // The base SetUp comes first because the service is built on its http connection. Then the
    // controller, then the window, then the panel, which keeps a pointer to the controller; the
    // signal is connected last so that each change refreshes the panel.
    void SetUp() override
    {
        MeetingServiceFixture::SetUp();
        intl::initializeMessages(texts, QStringLiteral("en_US"));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
        controller = std::make_unique<WordInterpretController>(std::make_shared<MeetingWordInterpretHttpService>(http(), texts));
        host = std::make_unique<RecordColumnsWindow>(texts, QSize(380, 600));
        panel = new MeetingWordInterpretPanel(controller.get(), MeetingWordInterpretPanelVariant::docked, [this] { ++closes; },
                                              [this] { ++retries; });
        host->layout->addWidget(panel);
        host->show();
        QObject::connect(controller.get(), &WordInterpretController::changed, panel, &MeetingWordInterpretPanel::refresh);
    }
    // The reverse of the set-up: the window takes the panel with it while the controller still
    // exists, and the base, which the service depends on, goes last.
    void TearDown() override
    {
        host.reset();
        controller.reset();
        MeetingServiceFixture::TearDown();
    }
    // Turns JSON frames into the pairs of event name and data bytes that the gateway sends. A
    // frame without an event gets an empty name. It must be called before startInterpret, whose
    // request is what consumes the frames.
    void streamFrames(const QJsonArray &list)
    {
        QList<QPair<QByteArray, QByteArray>> raw;
        for (const QJsonValue &f : list) {
            const QJsonObject o = f.toObject();
            raw.append({o.value("event").toString().toUtf8(), QJsonDocument(o.value("data").toObject()).toJson(QJsonDocument::Compact)});
        }
        gateway::MeetingState::StreamFault fault;
        fault.frames = raw;
        meetings().interpretFault = fault;
    }

    std::unique_ptr<WordInterpretController> controller;
    std::unique_ptr<RecordColumnsWindow> host;
    // Owned by the window through its layout, so it is invalid once host has been reset.
    MeetingWordInterpretPanel *panel = nullptr;
    int closes = 0;
    int retries = 0;
};

// Starting without a meeting id ends in an error with no text, which is a case where a retry is
// offered. The panel does not retry by itself: it calls the callback, and the counter shows that
// it did so once.
TEST_F(WordPanelTest, BeforeTheMeetingIdThePanelOffersToTryAgain)
{
    run(controller->startInterpret(0, std::nullopt, {}, QStringLiteral("launch plan")));
    EXPECT_EQ(panel->chipText(), QStringLiteral("“launch plan”"));
    EXPECT_FALSE(panel->showsLoading());
    EXPECT_TRUE(panel->showsError());
    EXPECT_EQ(panel->shownError(), QStringLiteral("Meeting isn't ready yet. Try again later."));
    EXPECT_TRUE(panel->offersRetry());
    panel->triggerRetry();
    EXPECT_EQ(retries, 1);
}

TEST_F(WordPanelTest, TextThatArrivedStaysWhenTheStreamFailsAndNoSecondSpaceIsAdded)
{
    // One piece of text followed by an error. The message ends in a space on purpose, and the
    // panel has to show it exactly as it came.
    streamFrames(QJsonArray{QJsonObject{{"data", QJsonObject{{"type", "chunk"}, {"content", "Launch means"}, {"seq", 1}}}},
                            QJsonObject{{"event", "error"}, {"data", QJsonObject{{"code", "X"}, {"message", "Server busy "}}}}});
    run(controller->startInterpret(0, QStringLiteral("m1"), {}, QStringLiteral("launch")));
    EXPECT_TRUE(panel->showsContent());
    EXPECT_EQ(panel->shownContent(), QStringLiteral("Launch means"));
    EXPECT_TRUE(panel->showsError());
    EXPECT_EQ(panel->shownError(), QStringLiteral("Server busy "));
    EXPECT_FALSE(panel->offersRetry()); // text arrived and the error was not retryable
    EXPECT_FALSE(panel->showsLoading());
}

TEST_F(WordPanelTest, WhileWaitingThePanelShowsTheLoadingRow)
{
    // The request is held without being run to its end, so the panel can be looked at while it has
    // neither text nor an error.
    auto pending = controller->startInterpret(0, QStringLiteral("m1"), {}, QStringLiteral("launch"));
    panel->refresh();
    EXPECT_TRUE(panel->showsLoading());
    EXPECT_FALSE(panel->showsError());
    // Finished before the test ends, so nothing is still waiting on the controller when TearDown
    // destroys it.
    run(std::move(pending));
}

TEST_F(WordPanelTest, TheFloatingHostFadesInOnce)
{
    auto *floating = new MeetingWordInterpretPanel(controller.get(), MeetingWordInterpretPanelVariant::floating, {}, {});
    auto *floatingHost = new MeetingWordInterpretFloatingHost(floating);
    host->layout->addWidget(floatingHost);
    floatingHost->show();
    // Read straight after show, before any time has passed for the animation to complete.
    EXPECT_LT(floatingHost->entrance(), 1.0);
    QTest::qWait(MeetingWordInterpretFloatingHost::kEntranceMs + 80);
    EXPECT_DOUBLE_EQ(floatingHost->entrance(), 1.0);
    floatingHost->hide();
    floatingHost->show();
    EXPECT_DOUBLE_EQ(floatingHost->entrance(), 1.0); // shown again: no second entrance
}

// Over the interpretation column the card covers the whole overlay; only its shadow reaches
// past it, so nothing of the column below shows beside the card.
TEST_F(WordPanelTest, TheFloatingCardCoversTheInterpretationColumn)
{
    auto *grid = new MeetingRecordDesktopGrid(&host->window);
    // The grid is a plain child of the window and not in its layout, so its size is set by hand,
    // wide enough for the side column to have its place.
    grid->setGeometry(0, 0, 960, 600);
    auto *interpret = new QWidget;
    grid->setSide(interpret, true);
    auto *floating = new MeetingWordInterpretPanel(controller.get(), MeetingWordInterpretPanelVariant::floating, {}, {});
    auto *floatingHost = new MeetingWordInterpretFloatingHost(floating);
    grid->setFloating(floatingHost);
    grid->show();
    // The card's place is measured after the entrance has ended, so that the animation cannot
    // influence the result.
    QTest::qWait(MeetingWordInterpretFloatingHost::kEntranceMs + 80);
    ASSERT_DOUBLE_EQ(floatingHost->entrance(), 1.0);
    const VexoFoundation &t = vexoFoundation(grid);
    // The expected place is worked out from the column itself: its corner, the width the grid's
    // layout gives it, and its height less the control inset.
    const QRect overlay(interpret->x(), interpret->y(), int(MeetingDesktopGridLayout::interpretWidth(t)),
                        interpret->height() - int(t.spaceInsetControl));
    // The card lies inside its host, which is larger by the shadow, so its corner is mapped into
    // the grid before comparing.
    EXPECT_EQ(QRect(floating->mapTo(grid, QPoint()), floating->size()), overlay);
    EXPECT_TRUE(floatingHost->geometry().contains(overlay));
}

// The page builds the panel before it joins the window: in the dark style its header icon must
// still take the dark style's text colour, not the light one it was built with.
TEST_F(WordPanelTest, TheHeaderIconTakesTheColourOfTheWindowItJoins)
{
    // A second, dark window beside the fixture's light one. The panel is built without a parent
    // and has no dark theme to read until it is added.
    RecordColumnsWindow dark(texts, QSize(380, 600), VexoBrightness::dark);
    auto *joined = new MeetingWordInterpretPanel(controller.get(), MeetingWordInterpretPanelVariant::floating, {}, {});
    dark.layout->addWidget(joined);
    dark.show();
    const VexoIcon *doc = nullptr;
    for (const VexoIcon *icon : joined->findChildren<VexoIcon *>())
        if (icon->asset().contains(QStringLiteral("doc")))
            doc = icon;
    // The icon is found by its asset name, so a renamed asset ends the test here and not with a
    // null pointer below.
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->effectiveTint().has_value());
    EXPECT_EQ(doc->effectiveTint()->toQColor(), vexo::vexo(&dark.window).textPrimary.toQColor());
}

// An empty callback is what disables the button; the marked flag is independent of it, as the
// second state is marked and still cannot be tapped.
TEST(MeetingMarkFabTest, WithoutAnActionTheButtonIsDisabled)
{
    MessageFacility texts;
    RecordColumnsWindow host(texts, {200, 200});
    auto *fab = new MeetingMarkFab;
    host.layout->addWidget(fab);
    host.show();
    int taps = 0;
    fab->setState(false, [&] { ++taps; });
    EXPECT_TRUE(fab->enabledForTap());
    QTest::mouseClick(fab->button(), Qt::LeftButton, {}, fab->button()->rect().center());
    EXPECT_EQ(taps, 1);
    fab->setState(true, {});
    EXPECT_FALSE(fab->enabledForTap());
    EXPECT_TRUE(fab->marked());
    // Clicking the disabled button must leave the count at 1, which also shows that the first
    // callback was replaced and not kept.
    QTest::mouseClick(fab->button(), Qt::LeftButton, {}, fab->button()->rect().center());
    EXPECT_EQ(taps, 1);
}

} // namespace
