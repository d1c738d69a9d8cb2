/*
 * Drives the calendar entry form's widgets with synthetic keys, clicks and wheel turns, and checks
 * what a user would get: texts, sizes, pixels grabbed from the widgets and the values their
 * callbacks report. A test first calls makeWindow() for a fresh themed window, builds widgets with
 * that window as parent, and hands them to add(), which shows them and runs the event loop. Only
 * after that are geometry and grabs worth measuring. Callbacks write into locals of the test, so a
 * click or key can be checked as soon as it has been sent. Loops over cases call makeWindow()
 * again, which throws away the previous window with everything in it.
 */
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "models/calendar_entry_form.h"
#include "pages/calendar/calendar_entry_form_view.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_caret.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_entry_form_text_field.h"
#include "widgets/calendar/calendar_entry_kind_tabs.h"
#include "widgets/calendar/calendar_entry_option_tile.h"
#include "widgets/calendar/calendar_entry_schedule_type_fields.h"
#include "widgets/calendar/schedule_text_card.h"
#include "widgets/calendar/schedule_time_tile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

using namespace vexo;

namespace {

// The entry form's rows in a themed window reading one locale's catalogue, as the app's are.
class CalendarEntryFormWidgetsTest : public ::testing::Test
{
protected:
    // Loads the catalogue before the scope over it is built, so widgets made afterwards find the
    // asked language. Assigning window deletes the window before it together with its children, so
    // pointers taken from an earlier call dangle once this one returns.
    QWidget *makeWindow(const char *language = "en", const char *country = "US")
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QString::fromLatin1(language),
                                                                              QString::fromLatin1(country)));
        window = std::make_unique<QWidget>();
        window->resize(420, 700);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        return window.get();
    }
    // Needs a window from makeWindow(), since window is null until then. Widgets stack from top to
    // bottom in the order they are added. The event loop has to turn once after show(), because
    // layouts and paints are otherwise still pending and sizes read by the caller would be stale.
    void add(QWidget *widget)
    {
        window->layout()->addWidget(widget);
        window->show();
        QCoreApplication::processEvents();
    }

    // Declared before window so that it is destroyed after it: members go in reverse order, and
    // the widgets are gone before the catalogue they read.
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
};

// Lists texts in the order findChildren() walks the tree, which for siblings is the order they
// were made in. isVisibleTo() asks whether a text would show if the widget did, so explicitly
// hidden texts are left out even when the window itself is not on screen.
QStringList formRowTexts(const QWidget *widget)
{
    QStringList texts;
    for (const VexoText *text : widget->findChildren<VexoText *>())
        if (text->isVisibleTo(widget) && !text->text().isEmpty())
            texts << text->text();
    return texts;
}

} // namespace

// The label goes into the hint and nowhere else; the line count picks the editor; capitals are
// asked of the keyboard only where a code is typed.
TEST_F(CalendarEntryFormWidgetsTest, AFormTextFieldHintsItsLabelAndTakesItsLinesAndCapitals)
{
    struct Case
    {
        const char *language;
        const char *country;
        QString label;
        int maxLines;
        bool capitals;
        QString hint;
    };
    // The three cases cross the choices: a plain single line, a single line for a code, and an
    // editor of several lines. The two languages also show that the hint's wording comes from the
    // catalogue, since English puts a space before the label and Chinese does not.
    const QList<Case> cases = {
        {"en", "US", QStringLiteral("Participants"), 1, false, QStringLiteral("Enter Participants")},
        {"zh", "CN", QStringLiteral("航班号"), 1, true, QStringLiteral("请输入航班号")},
        {"zh", "CN", QStringLiteral("备注"), 3, false, QStringLiteral("请输入备注")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        QWidget *root = makeWindow(c.language, c.country);
        QString typed;
        auto *field = new CalendarEntryFormTextField(
            {.label = c.label, .text = QStringLiteral("kept"), .maxLines = c.maxLines, .capitals = c.capitals,
             .onChanged = [&typed](const QString &text) { typed = text; }},
            root);
        add(field);
        EXPECT_EQ(field->options().hintText, c.hint);
        EXPECT_FALSE(field->options().label);
        EXPECT_FALSE(formRowTexts(field).contains(c.label)) << formRowTexts(field).join(u'|').toStdString();
        EXPECT_EQ(field->text(), QStringLiteral("kept"));
        EXPECT_TRUE(typed.isEmpty()) << "showing the form's value is no edit";
        EXPECT_EQ(field->isMultiline(), c.maxLines > 1);
        EXPECT_EQ(bool(field->editor()->inputMethodHints() & Qt::ImhUppercaseOnly), c.capitals);
        // Whichever child is found tells which editor was built. The line editor gets real key
        // events, and selectAll() makes the first key replace "kept"; without it the two keys
        // would be added to the old text and the report would not be just "B7".
        if (auto *line = field->findChild<QLineEdit *>()) {
            line->setFocus();
            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("B7"));
        } else {
            auto *area = field->findChild<QPlainTextEdit *>();
            ASSERT_TRUE(area);
            area->setPlainText(QStringLiteral("B7"));
        }
        EXPECT_EQ(typed, QStringLiteral("B7"));
    }
}

// A click anywhere on an option row picks, and the popover's anchor is the value at its end; the

// The caret a user sees: 1.1 times the 14 px body font high (15 px) in the accent colour, where
// the cursor stands, and only while the field is focused, editable and selects nothing; the
// editor's own caret is zero wide, so only one is drawn.
TEST_F(CalendarEntryFormWidgetsTest, AFormTextFieldDrawsItsCaretAtOnePointOneTimesTheFontSize)
{
    // One line gives a QLineEdit and three give a QPlainTextEdit. The two have different APIs for
    // cursor, selection and caret width, hence the line/area branches through the rest of the
    // loop.
    for (const int lines : {1, 3}) {
        SCOPED_TRACE(lines);
        QWidget *root = makeWindow();
        auto *field = new CalendarEntryFormTextField({.label = QStringLiteral("Notes"), .text = QStringLiteral("AB"),
                                                      .maxLines = lines},
                                                     root);
        add(field);
        // Qt gives keyboard focus only within the active window, so the hasFocus() check further
        // down would fail if the window had not become active first.
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
        VexoCaret *caret = field->caret();
        ASSERT_TRUE(caret);
        QWidget *editor = field->editor();
        auto *line = qobject_cast<QLineEdit *>(editor);
        auto *area = qobject_cast<QPlainTextEdit *>(editor);
        ASSERT_EQ(bool(line), lines == 1);
        // QLineEdit has no property for its caret width and asks its style, while QPlainTextEdit
        // carries a cursorWidth of its own. The same rule is therefore read from two places.
        if (line)
            EXPECT_EQ(line->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, line), 0);
        else
            EXPECT_EQ(area->cursorWidth(), 0);
        const QColor accent = vexo::vexo(field).actionAccent.toQColor();
        // Columns of the editor holding the accent, and the rows the first such column spans.
        const auto accentInk = [&] {
            // Scans column by column and takes only exact matches with the accent, so blended
            // pixels do not count. A column is listed once however many of its pixels match, and
            // top and bottom follow the first column alone. A caret on rows 4 to 18 gives one
            // column, top 4 and bottom 18, so 18 - 4 + 1 = 15 rows. With no match the list is
            // empty and both rows stay -1.
            const QImage image = editor->grab().toImage();
            QList<int> columns;
            int top = -1;
            int bottom = -1;
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixelColor(x, y) == accent) {
                        if (columns.isEmpty() || columns.last() != x)
                            columns << x;
                        if (columns.size() == 1) {
                            top = top < 0 ? y : top;
                            bottom = y;
                        }
                    }
            return std::tuple{columns, top, bottom};
        };
        // Activating the window may already have put the focus in the editor, so it is taken away
        // explicitly before the unlit state is checked.
        editor->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_FALSE(caret->isLit());
        EXPECT_TRUE(std::get<0>(accentInk()).isEmpty()) << "no caret without the focus";

        editor->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(editor->hasFocus());
        // Position 2 is the end of "AB". textCursor() returns a copy, so the moved cursor must be
        // set back on the area to take effect. Moving either kind of cursor this way also drops a
        // selection, which the later call after selectAll() relies on.
        const auto moveTo = [&](bool end) {
            if (line) {
                line->setCursorPosition(end ? 2 : 0);
            } else {
                QTextCursor cursor = area->textCursor();
                cursor.movePosition(end ? QTextCursor::End : QTextCursor::Start);
                area->setTextCursor(cursor);
            }
            QCoreApplication::processEvents();
        };
        moveTo(true);
        ASSERT_TRUE(caret->isLit()) << "a moved caret shows at once";
        const auto [atEnd, top, bottom] = accentInk();
        // The size must be asserted before atEnd[0] is read below. A second column would mean a
        // wider caret, a second one, or other accent ink in the editor.
        ASSERT_EQ(atEnd.size(), 1) << "one caret, one pixel wide";
        EXPECT_EQ(bottom - top + 1, 15);
        EXPECT_EQ(caret->caretRect().height(), 15);
        const QRect cursor = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // QRect::center() rounds down to whole pixels: a cursor rectangle on rows 0 to 15 gives 7
        // where the true middle is 7.5. The tolerance of one pixel absorbs that and the rounding
        // of the caret's own place.
        EXPECT_LE(std::abs((top + bottom) / 2.0 - cursor.center().y()), 1.0) << "centred on the cursor's line";
        // The text's own ink ends just before the caret that follows it.
        const QImage shown = editor->grab().toImage();
        // Columns run from left to right, so the last match is the rightmost glyph pixel. Only the
        // caret's rows are searched, its accent pixels are skipped, and an alpha of 128 or less is
        // taken as a soft glyph edge or as empty background.
        int lastInk = -1;
        for (int x = 0; x < shown.width(); ++x)
            for (int y = top; y <= bottom; ++y)
                if (const QColor c = shown.pixelColor(x, y); c != accent && c.alpha() > 128)
                    lastInk = x; // the editor is see-through: only the glyphs have ink
        EXPECT_GE(atEnd[0] - lastInk, 0);
        EXPECT_LE(atEnd[0] - lastInk, 3) << "the caret stands right after the text";
        // The distance between the two caret columns must equal the advance of "AB" in the
        // editor's font. That ties the caret to the real cursor position instead of to the end of
        // the text; the tolerance covers a fractional advance drawn on whole pixels.
        moveTo(false);
        const QList<int> atStart = std::get<0>(accentInk());
        ASSERT_EQ(atStart.size(), 1);
        EXPECT_NEAR(atEnd[0] - atStart[0], QFontMetricsF(editor->font()).horizontalAdvance(QStringLiteral("AB")), 1.0)
            << "the caret moves with the cursor";

        if (line)
            line->selectAll();
        else
            area->selectAll();
        QCoreApplication::processEvents();
        EXPECT_FALSE(caret->isLit()) << "a selection hides the caret";
        // Clears the selection and lights the caret again, so that when it goes out in the next
        // step the read-only state is the sole cause.
        moveTo(true);
        EXPECT_TRUE(caret->isLit());
        if (line)
            line->setReadOnly(true);
        else
            area->setReadOnly(true);
        QCoreApplication::processEvents();
        EXPECT_FALSE(caret->isLit()) << "a read-only field has no caret";
        EXPECT_TRUE(std::get<0>(accentInk()).isEmpty());
    }
}

// date tile is its own anchor and answers the keyboard too.
TEST_F(CalendarEntryFormWidgetsTest, OptionAndDateTilesPickFromTheWholeRowAtTheirAnchor)
{
    QWidget *root = makeWindow();
    // Both tiles append to this one list, so the order and number of entries tell which row was
    // picked and how often. It is cleared before the date tile's turn, whose checks start again at
    // index 0.
    QList<QWidget *> anchors;
    auto *option = new CalendarEntryOptionTile({.label = QStringLiteral("Repeat"),
                                                .value = QStringLiteral("Never"),
                                                .key = QStringLiteral("calendar-entry-repeat"),
                                                .onPressed = [&anchors](QWidget *anchor) { anchors << anchor; }},
                                               root);
    auto *date = new CalendarEntryDateTimeTile({.label = QStringLiteral("Departure date"),
                                                .value = QStringLiteral("Thursday, March 5, 2026"),
                                                .key = QStringLiteral("calendar-entry-flight-date"),
                                                .onPressed = [&anchors](QWidget *anchor) { anchors << anchor; }},
                                               root);
    add(option);
    add(date);
    CalendarEntryOptionValue *value = option->value();
    ASSERT_TRUE(value);
    // The key names the value at the row's end, not the row. The date tile below carries its key
    // itself, in line with being its own anchor.
    EXPECT_EQ(value->objectName(), QStringLiteral("calendar-entry-repeat"));
    EXPECT_EQ(value->text(), QStringLiteral("Never"));
    EXPECT_EQ(value->valueText()->options().tone, VexoTextTone::secondary);
    EXPECT_TRUE(option->findChildren<VexoButton *>().isEmpty()) << "the value is plain text, not a button";
    auto *chevron = value->findChild<VexoIcon *>();
    ASSERT_TRUE(chevron);
    EXPECT_EQ(chevron->asset(), QStringLiteral("assets/icons/vexo/chevron-right.svg"));
    EXPECT_EQ(chevron->effectiveSize(), 12);
    EXPECT_GE(option->height(), 50);
    EXPECT_EQ(option->layout()->contentsMargins().left(), 16);
    EXPECT_EQ(option->layout()->contentsMargins().right(), 16);
    const QColor surface = vexo::vexo(option).backgroundSurface.toQColor();
    // The idle grab is compared with a focused one later, so any focus the row received when the
    // window was shown must be gone before this picture is taken.
    option->clearFocus();
    QCoreApplication::processEvents();
    const QImage idle = option->grab().toImage();
    // x = 8 lies inside the left margin of 16, where no label glyph can reach, so the pixel shows
    // the row's own fill.
    EXPECT_EQ(idle.pixelColor(8, option->height() / 2), surface) << "the row stands on the surface card";
    // Bare text and chevron on the row's own surface: most of the value's area is that surface (a
    // button's fill or border would cover it).
    const QRect valueArea(value->mapTo(option, QPoint(0, 0)), value->size());
    // Counts pixels that match the surface exactly. For a value of 100 by 20 px more than 1500 of
    // the 2000 must be bare: glyphs and chevron fit easily in the remaining quarter, a filled box
    // does not.
    int bare = 0;
    for (int y = valueArea.top(); y <= valueArea.bottom(); ++y)
        for (int x = valueArea.left(); x <= valueArea.right(); ++x)
            bare += idle.pixelColor(x, y) == surface ? 1 : 0;
    EXPECT_GT(bare, valueArea.width() * valueArea.height() * 3 / 4) << "no box or border around the value";

    // The first click lands at x = 4, in the margin and well away from the value, and the second
    // on the value itself. Both must hand over the value as anchor, and each must report once: a
    // click handled by both the value and the row would make the count larger than 2.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(4, option->height() / 2));
    QTest::mouseClick(value, Qt::LeftButton, {}, value->rect().center());
    ASSERT_EQ(anchors.size(), 2);
    EXPECT_EQ(anchors[0], value);
    EXPECT_EQ(anchors[1], value);

    // Reached by Tab, picked by Return or Space, and ringed while it has the focus.
    EXPECT_TRUE(option->focusPolicy() & Qt::TabFocus);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    option->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(option->hasFocus());
    QTest::keyClick(option, Qt::Key_Return);
    QTest::keyClick(option, Qt::Key_Space);
    ASSERT_EQ(anchors.size(), 4);
    EXPECT_EQ(anchors[2], value);
    EXPECT_EQ(anchors[3], value);
    const QImage focused = option->grab().toImage();
    // Column 1 lies at the very edge of the row, where the focus ring runs, and the same pixel is
    // read from both grabs. The text cannot affect it because of the 16 px margin.
    EXPECT_NE(focused.pixelColor(1, option->height() / 2), idle.pixelColor(1, option->height() / 2))
        << "the focus shows on the row's edge";
    anchors.clear();

    EXPECT_EQ(date->objectName(), QStringLiteral("calendar-entry-flight-date"));
    EXPECT_EQ(formRowTexts(date), (QStringList{QStringLiteral("Departure date"), QStringLiteral("Thursday, March 5, 2026")}));
    QTest::mouseClick(date, Qt::LeftButton, {}, date->rect().center());
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_EQ(anchors.size(), 2);
    EXPECT_EQ(anchors[0], date);
    EXPECT_EQ(anchors[1], date);
}

// Notes of only spaces and breaks show no card and leave no gap; others show trimmed under the title.
TEST_F(CalendarEntryFormWidgetsTest, ATextCardShowsNothingForABlankBody)
{
    QWidget *root = makeWindow();
    auto *blank = new ScheduleTextCard(QStringLiteral("Notes"), QStringLiteral(" \n\t "), root);
    auto *notes = new ScheduleTextCard(QStringLiteral("Notes"), QStringLiteral("  Bring the slides\n"), root);
    add(blank);
    add(notes);
    // Showing the window also shows its children unless they were hidden explicitly, so false here
    // means that the card hid itself. A hidden widget takes neither height nor spacing in the box
    // layout.
    EXPECT_FALSE(blank->isVisible());
    EXPECT_EQ(blank->height(), 0);
    EXPECT_TRUE(blank->findChildren<QWidget *>().isEmpty());
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(formRowTexts(notes), (QStringList{QStringLiteral("Notes"), QStringLiteral("Bring the slides")}));
}

// The notes run at 1.55 times the 14 px body font per line, however many lines they take; the
// same body text elsewhere keeps its role's 1.6.
TEST_F(CalendarEntryFormWidgetsTest, ATextCardsLinesAreOnePointFiveFiveFontSizesHigh)
{
    QWidget *root = makeWindow();
    // The cards pile up in one window, so the search for the body stays within the card just
    // added. Bodies are told from the title by their "Line" prefix, which "Notes" does not have.
    for (const int count : {1, 3, 7}) {
        SCOPED_TRACE(count);
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("Line %1").arg(i + 1);
        auto *card = new ScheduleTextCard(QStringLiteral("Notes"), lines.join(u'\n'), root);
        add(card);
        VexoText *body = nullptr;
        for (VexoText *text : card->findChildren<VexoText *>())
            if (text->text().startsWith(QStringLiteral("Line")))
                body = text;
        ASSERT_TRUE(body);
        EXPECT_DOUBLE_EQ(body->lineHeight(), 14 * 1.55);
        // The height is rounded up once for the whole text, not per line. One line gives 21.7 and
        // so 22, three give 65.1 and so 66, and seven give 151.9 and so 152, where rounding each
        // line up first would give 154. At 300 px these short lines do not wrap, so count is also
        // the number of lines laid out.
        EXPECT_EQ(body->heightForWidth(300), int(std::ceil(count * 14 * 1.55)));
    }
    // Stands on the stack although it has a parent. It is destroyed at the end of the test, before
    // the fixture's window, and a QObject takes itself off its parent's list, so the window does
    // not delete it a second time.
    const VexoText plain(QStringLiteral("Line"), {.variant = VexoTextVariant::body}, root);
    EXPECT_DOUBLE_EQ(plain.lineHeight(), 14 * 1.6);
}

// Values and positions differ, which matters wherever tabs are addressed by index: value 4 sits at
// index 3 and value 5 at index 4. Value 3 is left out on purpose of the tests that need a choice
// without a tab.
QList<CalendarEntryKindTab<int>> formKindTabs()
{
    return {{-1, QStringLiteral("Regular"), QStringLiteral("regular")},
            {1, QStringLiteral("Meeting"), QStringLiteral("meeting")},
            {2, QStringLiteral("Exercise"), QStringLiteral("exercise")},
            {4, QStringLiteral("Flight"), QStringLiteral("flight")},
            {5, QStringLiteral("Train"), QStringLiteral("train")}};
}

// Tabs share the track evenly until one would fall under 76 px; then each takes 76 and the row
// scrolls, a vertical wheel moving it sideways and stopping at both ends.
TEST_F(CalendarEntryFormWidgetsTest, KindTabsShareTheTrackOrScrollAtTheirLeastWidth)
{
    struct Case
    {
        int track;
        qsizetype count;
        int width;
    };
    // 300 / 5 is 60, which is raised to 76. 380 / 5 is exactly 76, the last track that still fits,
    // while 379 / 5 is 75.8 and falls back to 76 with scrolling. 500 / 5 gives 100, and a single
    // tab takes the whole 500.
    for (const Case &c : QList<Case>{{300, 5, 76}, {380, 5, 76}, {379, 5, 76}, {500, 5, 100}, {500, 1, 500}})
        EXPECT_EQ(CalendarEntryKindTabStrip::tabWidth(c.track, c.count), c.width) << c.track << " " << c.count;

    for (const int track : {300, 500}) {
        SCOPED_TRACE(track);
        QWidget *root = makeWindow();
        QList<int> chosen;
        auto *tabs = new CalendarEntryKindTabs<int>(formKindTabs(), 1, [&chosen](const int &value) { chosen << value; },
                                                    root);
        add(tabs);
        HorizontalTabsScrollView *scroller = tabs->scroller();
        // The strip's own insets leave the track; the test sets the track itself.
        tabs->setFixedWidth(tabs->width() - scroller->viewport()->width() + track);
        // The fixed width reaches the viewport only after the layout has run. The assertion that
        // follows guards the rest, since the expected tab widths and scroll range are worked out
        // from exactly this track.
        QCoreApplication::processEvents();
        ASSERT_EQ(scroller->viewport()->width(), track);
        const int expected = track == 300 ? 76 : 100;
        for (VexoButton *tab : tabs->tabButtons())
            EXPECT_EQ(tab->width(), expected) << tab->objectName().toStdString();
        QScrollBar *bar = scroller->horizontalScrollBar();
        if (track == 500) {
            EXPECT_EQ(bar->maximum(), 0);
        } else {
            // Five tabs of 76 need 380 px, so 80 of them lie outside a track of 300.
            EXPECT_EQ(bar->maximum(), 5 * 76 - 300);
            // The strip may have scrolled by itself to show the chosen tab, so the wheel check
            // starts from a known position.
            bar->setValue(0);
            const QPoint at = scroller->viewport()->rect().center();
            // An angle delta of -120 is one notch towards the user, with no horizontal part, and
            // no pixel delta is given. sendEvent() delivers it at once, so the bar can be read on
            // the next line.
            QWheelEvent down(at, scroller->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {},
                             Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(scroller->viewport(), &down);
            EXPECT_EQ(bar->value(), 80) << "a vertical wheel moves the row sideways, as far as it goes";
            // Two notches back are more than the 80 px there are to return, so this also shows
            // that the row stops at 0.
            QWheelEvent up(at, scroller->viewport()->mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton, {},
                           Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(scroller->viewport(), &up);
            EXPECT_EQ(bar->value(), 0);
        }
        VexoButton *train = root->findChild<VexoButton *>(QStringLiteral("calendar-entry-kind-train"));
        ASSERT_TRUE(train);
        // The last tab starts at 4 * 76 = 304, beyond a track of 300, so it has to be scrolled
        // into view before a click can land on it. The list then holds 5 alone, which shows that
        // neither the wheel nor the scrolling chose a tab.
        scroller->reveal(train);
        QTest::mouseClick(train, Qt::LeftButton, {}, train->rect().center());
        EXPECT_EQ(chosen, QList<int>{5});
    }
}

// A movie has no tab of its own: no tab shows as chosen.
TEST_F(CalendarEntryFormWidgetsTest, KindTabsMarkOnlyTheTabOfTheChosenValue)
{
    // 4 has a tab and 3 has none in formKindTabs(). The empty name in the second pair stands for
    // no tab expected.
    for (const auto &[value, selected] : QList<std::pair<int, QString>>{{4, QStringLiteral("calendar-entry-kind-flight")},
                                                                       {3, QString()}}) {
        QWidget *root = makeWindow();
        auto *tabs = new CalendarEntryKindTabs<int>(formKindTabs(), value, {}, root);
        add(tabs);
        EXPECT_EQ(tabs->height(), 38);
        const QImage strip = tabs->grab().toImage();
        const QColor surface = vexo::vexo(tabs).backgroundSurface.toQColor();
        QStringList marked;
        QStringList raised;
        for (VexoButton *tab : tabs->tabButtons()) {
            if (tab->accessibleDescription() == QLatin1String("selected"))
                marked << tab->objectName();
            // The point is 6 px in from the tab's left edge at half its height, where it meets the
            // fill and not the label. A grab is measured in device pixels, so the logical point is
            // multiplied by the pixel ratio before it is looked up.
            const QPoint edge = tab->mapTo(tabs, QPoint(6, tab->height() / 2)) * strip.devicePixelRatio();
            if (strip.pixelColor(edge) == surface)
                raised << tab->objectName();
        }
        // The description is what assistive tools read and the fill is what the eye sees.
        // Comparing the two lists keeps them from drifting apart, whichever tab is chosen.
        EXPECT_EQ(raised, marked) << "only the chosen tab stands on the surface colour";
        EXPECT_EQ(marked, selected.isEmpty() ? QStringList() : QStringList{selected}) << value;
    }
}

// The form builds its strip again after each change; the one motion carries the tabs over: a new
// choice glides in 140 ms to its tab, a choice made mid-way ends at the last one, and a strip built
// again with the same choice starts nothing.
TEST_F(CalendarEntryFormWidgetsTest, KindTabsGlideToTheLastChoiceAndOnlyWhenItChanges)
{
    QWidget *root = makeWindow();
    // Lives outside the strips because each one is deleted on a change; what a tab has reached so
    // far would be lost with it if the strip held the motion itself.
    CalendarEntryKindTabsMotion motion;
    QPointer<CalendarEntryKindTabs<int>> strip;
    // The old strip goes first, so two strips never share the motion or the window's layout. The
    // QPointer becomes null on deletion, and on the first call deleting null does nothing.
    const auto build = [&](int value) {
        delete strip;
        strip = new CalendarEntryKindTabs<int>(formKindTabs(), value, {}, root, &motion);
        add(strip);
    };
    // Which tabs stand on the surface colour in a grab, by key.
    const auto raisedTabs = [&] {
        const QImage image = strip->grab().toImage();
        const QColor surface = vexo::vexo(strip).backgroundSurface.toQColor();
        QStringList raised;
        for (VexoButton *tab : strip->tabButtons()) {
            const QPoint edge = tab->mapTo(strip.data(), QPoint(6, tab->height() / 2)) * image.devicePixelRatio();
            if (image.pixelColor(edge) == surface)
                raised << tab->objectName();
        }
        return raised;
    };
    // Waits with the event loop running, which the glide needs to advance. It returns true as soon
    // as the motion stops and false after 2 seconds, far beyond the 140 ms of one glide.
    const auto settle = [&] { return QTest::qWaitFor([&] { return !motion.isMoving(); }, 2000); };

    build(1);
    EXPECT_FALSE(motion.isMoving()) << "the first strip shows its choice at once";
    EXPECT_EQ(raisedTabs(), QStringList{QStringLiteral("calendar-entry-kind-meeting")});

    build(4);
    EXPECT_TRUE(motion.isMoving());
    // Index 3 is Flight, whose value is 4. add() has already run the event loop once, so the glide
    // may have moved a little: the test asks only that it has not arrived, not that it still
    // stands at 0.
    EXPECT_LT(motion.raised(3), 1.0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(motion.raised(3), 1.0);
    EXPECT_EQ(motion.raised(1), 0.0);
    EXPECT_EQ(raisedTabs(), QStringList{QStringLiteral("calendar-entry-kind-flight")});

    build(4);
    EXPECT_FALSE(motion.isMoving()) << "the same choice built again glides nowhere";

    build(2);
    // A third of 140 ms is 46 ms, so the glide towards Exercise is normally still under way when
    // Train is chosen.
    QTest::qWait(CalendarEntryKindTabsMotion::kDurationMs / 3);
    build(5);
    EXPECT_TRUE(motion.isMoving());
    ASSERT_TRUE(settle());
    // Goes through all five indices because Exercise, at index 2, was already partly raised when
    // the choice changed. It must sink back to exactly 0 and not keep what it had reached.
    for (qsizetype index = 0; index < 5; ++index)
        EXPECT_EQ(motion.raised(index), index == 4 ? 1.0 : 0.0) << index;
    EXPECT_EQ(raisedTabs(), QStringList{QStringLiteral("calendar-entry-kind-train")});

    build(3);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(raisedTabs().isEmpty()) << "a movie has no tab to glide to";
}

// Timed: the times above the day labels; all day: the day labels alone; a refused range: why, in
// place of both.
TEST_F(CalendarEntryFormWidgetsTest, TheTimeTileShowsTimesDaysOrTheRangeError)
{
    struct Case
    {
        bool allDay;
        std::optional<QString> error;
        QStringList keys;
    };
    // All cases use this same valid range, the refused one too. The tile shows the error it is
    // given and does not judge the times itself.
    const QDateTime start(QDate(2026, 3, 5), QTime(9, 5));
    const QDateTime end(QDate(2026, 3, 6), QTime(18, 30));
    const QList<Case> cases = {
        {false, std::nullopt, {"calendar-entry-start-time", "calendar-entry-start-date", "calendar-entry-end-time",
                               "calendar-entry-end-date"}},
        {true, std::nullopt, {"calendar-entry-start-date", "calendar-entry-end-date"}},
        {false, QStringLiteral("End time must be later than start time"), {"calendar-entry-time-error"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.join(u' ').toStdString());
        QWidget *root = makeWindow();
        QList<QWidget *> anchors;
        auto *tile = new ScheduleTimeTile(QStringLiteral("calendar-entry-time"),
                                          {.start = start,
                                           .end = end,
                                           .isAllDay = c.allDay,
                                           .errorText = c.error,
                                           .today = QDate(2026, 3, 5),
                                           .onPressed = [&anchors](QWidget *anchor) { anchors << anchor; }},
                                          root);
        add(tile);
        EXPECT_GE(tile->height(), 88);
        EXPECT_EQ(tile->grab().toImage().pixelColor(4, tile->height() / 2), vexo::vexo(tile).backgroundSurface.toQColor())
            << "the tile is a surface card";
        // Collects named texts in tree order, so the comparison checks both which parts exist and
        // their sequence. The error case expects one key only: the time and date texts must be
        // absent from the tile, since hidden ones would be listed here as well.
        QStringList keys;
        for (const VexoText *text : tile->findChildren<VexoText *>())
            if (text->objectName().startsWith(QLatin1String("calendar-entry-")))
                keys << text->objectName();
        EXPECT_EQ(keys, c.keys);
        if (!c.allDay && !c.error) {
            EXPECT_EQ(tile->findChild<VexoText *>(QStringLiteral("calendar-entry-start-time"))->text(), "09:05");
            EXPECT_EQ(tile->findChild<VexoText *>(QStringLiteral("calendar-entry-end-time"))->text(), "18:30");
        }
        if (c.error) {
            EXPECT_EQ(tile->findChild<VexoText *>(QStringLiteral("calendar-entry-time-error"))->text(), *c.error);
        }
        // Clicks near the corner, away from the texts, to show that the whole card answers. This
        // runs for the refused range too, so the user can still open the picker to correct it.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(anchors, QList<QWidget *>{tile});
    }
}

// Each type shows its own rows in order; regular and unknown types show nothing and keep no room.
TEST_F(CalendarEntryFormWidgetsTest, TypeFieldsShowTheRowsOfTheirTypeInOrder)
{
    struct Case
    {
        int type;
        QStringList keys;
    };
    // -1 is the regular type and 9 a code without rows; both must end up hidden and with no
    // height.
    const QList<Case> cases = {
        {1, {"calendar-entry-meeting-summary", "calendar-entry-meeting-url"}},
        {2, {"calendar-entry-sport-duration", "calendar-entry-heart-rate"}},
        {3, {"calendar-entry-cinema", "calendar-entry-movie-seat"}},
        {4, {"calendar-entry-flight-number", "calendar-entry-flight-date", "calendar-entry-flight-seat",
             "calendar-entry-flight-gate"}},
        {5, {"calendar-entry-train-number", "calendar-entry-train-date", "calendar-entry-train-departure",
             "calendar-entry-train-arrival", "calendar-entry-train-seat", "calendar-entry-train-gate"}},
        {-1, {}},
        {9, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QWidget *root = makeWindow("zh", "CN");
        auto *fields = new CalendarEntryScheduleTypeFields({.scheduleType = c.type}, root);
        add(fields);
        QStringList keys;
        // Only direct children are rows; a deeper search would also list the labels and editors
        // inside them. They come in the order they were made. Option rows carry their key with
        // "-tile" at the end, and cutting those 5 characters turns
        // "calendar-entry-meeting-summary-tile" into the key in the table.
        for (QWidget *child : fields->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QString key = child->objectName();
            keys << (key.endsWith(QLatin1String("-tile")) ? key.chopped(5) : key);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(fields->isVisible(), !c.keys.isEmpty());
        if (c.keys.isEmpty()) {
            EXPECT_EQ(fields->height(), 0);
        }
        if (c.type == 4 || c.type == 5) {
            // The journey's number keeps a wider gap to the date below it than the other rows keep.
            const QWidget *number = fields->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).value(0);
            const QWidget *date = fields->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).value(1);
            const QWidget *next = fields->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).value(2);
            // value() gives null for an index past the end, so a missing row fails here instead of
            // being dereferenced below.
            ASSERT_TRUE(number && date && next);
            // QRect::bottom() is the last row inside, one less than y + height. A row at 0 with
            // height 50 and the next at 58 gives 58 - 49 = 9 for a gap of 8. Both distances carry
            // the same extra pixel, so comparing them is sound, but neither is the gap itself.
            const int apart = date->y() - number->geometry().bottom();
            const int usual = next->y() - date->geometry().bottom();
            EXPECT_GT(apart, usual);
        }
    }
}

// The meeting notes row counts the linked meetings; a typed value reaches the form by its field,
// and codes are typed in capitals.
TEST_F(CalendarEntryFormWidgetsTest, TypeFieldsCountLinkedMeetingsAndReportEditsByField)
{
    // With none linked the row shows the prompt to choose; otherwise it shows the count. The
    // expected count text is read from the catalogue that makeWindow() has just loaded, so it
    // follows the translation.
    for (const qsizetype linked : {0, 3}) {
        QWidget *root = makeWindow("zh", "CN");
        auto *fields = new CalendarEntryScheduleTypeFields({.scheduleType = 1, .linkedMeetingCount = linked}, root);
        add(fields);
        auto *summary = root->findChild<CalendarEntryOptionValue *>(QStringLiteral("calendar-entry-meeting-summary"));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->text(), linked == 0 ? QStringLiteral("请选择") : S::of(messages).calendarSelectedCount(3));
    }
    QWidget *root = makeWindow();
    QList<std::pair<CalendarEntryTypeText, QString>> edits;
    QList<QWidget *> picked;
    auto *fields = new CalendarEntryScheduleTypeFields(
        {.scheduleType = 5,
         .departureDateText = QStringLiteral("Thursday, March 5, 2026"),
         .texts = {{CalendarEntryTypeText::trainNumber, QStringLiteral("G101")}},
         .onTextChanged = [&edits](CalendarEntryTypeText field, const QString &text) { edits.append({field, text}); },
         .onPickDepartureDate = [&picked](QWidget *anchor) { picked << anchor; }},
        root);
    add(fields);
    auto *number = root->findChild<CalendarEntryFormTextField *>(QStringLiteral("calendar-entry-train-number"));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->text(), QStringLiteral("G101"));
    EXPECT_TRUE(number->editor()->inputMethodHints() & Qt::ImhUppercaseOnly);
    auto *arrival = root->findChild<CalendarEntryFormTextField *>(QStringLiteral("calendar-entry-train-arrival"));
    ASSERT_TRUE(arrival);
    // Stations are names, not codes, so the upper-case hint must not spread from the number field
    // to this one.
    EXPECT_FALSE(arrival->editor()->inputMethodHints() & Qt::ImhUppercaseOnly);
    auto *line = arrival->findChild<QLineEdit *>();
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("Xi"));
    ASSERT_FALSE(edits.isEmpty());
    // Typing two letters can report twice, "X" and then "Xi", so only the last edit is compared.
    // Its key must be the arrival station's, which would show a callback wired to a neighbouring
    // field.
    EXPECT_EQ(edits.last().first, CalendarEntryTypeText::arrivalStation);
    EXPECT_EQ(edits.last().second, QStringLiteral("Xi"));
    auto *date = root->findChild<CalendarEntryDateTimeTile *>(QStringLiteral("calendar-entry-train-date"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->valueText()->text(), QStringLiteral("Thursday, March 5, 2026"));
    QTest::mouseClick(date, Qt::LeftButton, {}, date->rect().center());
    EXPECT_EQ(picked, QList<QWidget *>{date});
}

// In the form, the type's fields stand a gap apart from the options under them. A regular
// schedule has none to part from, nor has one of a type code the form does not know, which the
// form shows as regular.
TEST_F(CalendarEntryFormWidgetsTest, TheFormPartsATypesFieldsFromTheOptionsBelow)
{
    // -1 and 7 must end with the same layout, 7 because initialize() turns it into -1. 1 and 4
    // stand for the types that have fields.
    for (const qint64 type : {-1, 1, 4, 7}) {
        SCOPED_TRACE(type);
        QWidget *root = makeWindow();
        CalendarEntryDraft draft;
        draft.title = QStringLiteral("Review");
        draft.startTime = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
        draft.endTime = draft.startTime.addSecs(3600);
        draft.type = type;
        CalendarEntryForm form;
        form.initialize(draft);
        EXPECT_EQ(form.scheduleType(), type == 7 ? -1 : type);
        auto *view = new CalendarEntryFormView({.form = &form, .today = QDate(2026, 3, 5)}, root);
        add(view);
        QWidget *allDaySwitch = root->findChild<QWidget *>(QStringLiteral("calendar-entry-all-day"));
        ASSERT_TRUE(allDaySwitch);
        // The key belongs to the switch, but spacing is between rows, so its parent is measured.
        // The y() values below are each relative to a widget's own parent, and can be compared
        // only while the all-day row, the fields and the repeat row are siblings.
        const QWidget *allDay = allDaySwitch->parentWidget();
        const QWidget *repeat = root->findChild<QWidget *>(QStringLiteral("calendar-entry-repeat-tile"));
        const auto *fields = root->findChild<CalendarEntryScheduleTypeFields *>();
        ASSERT_TRUE(repeat && fields);
        const int gap = int(std::lround(vexoSpace(root).stackRelated()));
        // Uses y + height and not bottom(), so the differences below are exact gaps without an
        // extra pixel.
        const int allDayEnd = allDay->y() + allDay->height();
        if (type == 1 || type == 4) {
            ASSERT_TRUE(fields->isVisible());
            EXPECT_EQ(fields->y() - allDayEnd, gap);
            // One gap is the stack's usual spacing and the other is added only when fields show.
            // With a gap of 8 and the all-day row ending at 100, fields of height 60 run from 108
            // to 168 and the repeat row starts at 184; without fields it would start at 108.
            EXPECT_EQ(repeat->y() - (fields->y() + fields->height()), 2 * gap) << "the fields, then the extra gap";
        } else {
            EXPECT_FALSE(fields->isVisible());
            EXPECT_EQ(repeat->y() - allDayEnd, gap) << "no fields and no room kept for them";
        }
    }
}
