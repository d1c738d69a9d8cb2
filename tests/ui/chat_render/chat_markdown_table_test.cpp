#include "tests/support/left_button_drag.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_thin_scrollbar.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_table.h"
#include "widgets/chat/markdown/chat_markdown_table_cells.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

struct DirectedTable;

// A reply in a shown window whose links are recorded instead of opened.
class ChatMarkdownTableFixture : public ::testing::Test
{
protected:
    ChatMarkdownTableFixture()
    {
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        markdown = new ChatMarkdown(&root);
        markdown->setLinkLauncher([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
        layout->addWidget(markdown);
        layout->addStretch();
        root.resize(640, 900);
        root.show();
    }

    ChatMarkdownTable *show(const QString &text)
    {
        markdown->setData(text);
        QApplication::processEvents();
        root.layout()->activate();
        QApplication::processEvents();
        return markdown->findChild<ChatMarkdownTable *>();
    }

    // The table of a sample in the sample's direction.
    ChatMarkdownTableCells *showIn(const DirectedTable &sample);

    QWidget root;
    ChatMarkdown *markdown = nullptr;
    QStringList opened;
};

// A point inside a cell near the edge its text starts at (the right edge in a right-to-left
// table), or near the other edge, on its first line.
QPoint nearStart(const ChatMarkdownTableCells *cells, int row, int column)
{
    const QRect cell = cells->cellRect(row, column);
    const int y = cell.top() + cell.height() / 2;
    return cells->layoutDirection() == Qt::RightToLeft ? QPoint(cell.right() - 2, y) : QPoint(cell.left() + 2, y);
}
QPoint nearEnd(const ChatMarkdownTableCells *cells, int row, int column)
{
    const QRect cell = cells->cellRect(row, column);
    const int y = cell.top() + cell.height() / 2;
    return cells->layoutDirection() == Qt::RightToLeft ? QPoint(cell.left() + 2, y) : QPoint(cell.right() - 2, y);
}

// A table in each direction, its texts in that language's own script.
struct DirectedTable
{
    const char *locale;
    Qt::LayoutDirection direction;
    QString markdown;
    QStringList header, first, second; // the cells' texts; the first row's first cell holds two words
};

const std::vector<DirectedTable> &directedTables()
{
    static const std::vector<DirectedTable> tables{
        {"en_US", Qt::LeftToRight,
         QStringLiteral("| name | value |\n|---|---|\n| alpha beta | 12 |\n| gamma | 34 |"),
         {QStringLiteral("name"), QStringLiteral("value")},
         {QStringLiteral("alpha beta"), QStringLiteral("12")},
         {QStringLiteral("gamma"), QStringLiteral("34")}},
        {"ar_AE", Qt::RightToLeft,
         QStringLiteral("| الاسم | القيمة |\n|---|---|\n| مراجعة الميزانية | مكتمل |\n| الإطلاق | مؤجل |"),
         {QStringLiteral("الاسم"), QStringLiteral("القيمة")},
         {QStringLiteral("مراجعة الميزانية"), QStringLiteral("مكتمل")},
         {QStringLiteral("الإطلاق"), QStringLiteral("مؤجل")}},
    };
    return tables;
}

} // namespace

ChatMarkdownTableCells *ChatMarkdownTableFixture::showIn(const DirectedTable &sample)
{
    root.setLayoutDirection(sample.direction);
    ChatMarkdownTable *table = show(sample.markdown);
    return table ? table->chrome() : nullptr;
}

namespace {

QString rowLine(const QStringList &cells)
{
    return cells.join(u'\t');
}

// How many pixels of a rectangle of an image are in a colour.
int pixelsIn(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    }
    return count;
}

QString longTable(int rows)
{
    QString text = QStringLiteral("| name | value | note |\n|---|---|---|\n");
    for (int row = 0; row < rows; ++row)
        text += QStringLiteral("| item %1 | %2 | **bold** and `code` |\n").arg(row).arg(row * 7);
    return text;
}

} // namespace

// A long table is one widget of cells, not a widget or two per cell.
TEST_F(ChatMarkdownTableFixture, ALongTableBuildsNoWidgetPerCell)
{
    ChatMarkdownTable *small = show(longTable(2));
    ASSERT_NE(small, nullptr);
    const qsizetype few = small->findChildren<QWidget *>().size();
    ChatMarkdownTable *table = show(longTable(200));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->findChildren<QWidget *>().size(), few);
    EXPECT_EQ(table->chrome()->rowCount(), 201u);
    EXPECT_EQ(table->chrome()->columnCount(), 3);
    EXPECT_EQ(table->chrome()->cellText(200, 0), QStringLiteral("item 199"));
    EXPECT_EQ(table->chrome()->cellText(3, 2), QStringLiteral("bold and code"));
    EXPECT_EQ(table->chrome()->cellText(0, 3), QString());
    // Every row and column holds its text with the padding around it, one line between them.
    const QRect first = table->chrome()->cellRect(1, 0);
    const QRect next = table->chrome()->cellRect(2, 0);
    EXPECT_EQ(next.top(), first.bottom() + 2);
    EXPECT_EQ(table->chrome()->cellRect(1, 1).left(), first.right() + 2);
    EXPECT_EQ(table->chrome()->height(), table->chrome()->cellRect(200, 0).bottom() + 2);
}

// The cells take the widest text of their column and the tallest of their row; a short cell
// stands at the start edge of its column, which is the right edge in a right-to-left table.
TEST_F(ChatMarkdownTableFixture, ColumnsTakeTheirWidestCellAndMirrorFromRightToLeft)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        root.setLayoutDirection(direction);
        ChatMarkdownTable *table = show(QStringLiteral("| a much wider header | b |\n|---|---|\n| x | two<br>lines |"));
        ASSERT_NE(table, nullptr);
        const ChatMarkdownTableCells *cells = table->chrome();
        const QRect header = cells->cellRect(0, 0);
        const QRect shortCell = cells->cellRect(1, 0);
        EXPECT_EQ(header.width(), shortCell.width());
        EXPECT_EQ(header.left(), shortCell.left());
        EXPECT_GT(cells->cellRect(1, 1).height(), header.height()) << "a cell of two lines makes its row taller";
        EXPECT_EQ(cells->cellRect(1, 1).height(), cells->cellRect(1, 0).height());
        const bool rtl = direction == Qt::RightToLeft;
        EXPECT_EQ(cells->cellRect(1, 0).left() > cells->cellRect(1, 1).left(), rtl);
        EXPECT_EQ(cells->cellText(1, 1), QStringLiteral("two\nlines"));
    }
}

// A link in a cell opens on a click on its text, at whichever edge of the cell the text stands,
// and nowhere else in the cell.
TEST_F(ChatMarkdownTableFixture, ALinkInACellOpensOnAClickOnItsText)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        root.setLayoutDirection(direction);
        opened.clear();
        ChatMarkdownTable *table = show(QStringLiteral("| a much wider header cell | b |\n|---|---|\n| [go](https://example.com/go) | 2 |"));
        ASSERT_NE(table, nullptr);
        ChatMarkdownTableCells *cells = table->chrome();
        const QRect cell = cells->cellRect(1, 0);
        const bool rtl = direction == Qt::RightToLeft;
        // The far end of the cell holds no text.
        const QPoint empty = rtl ? QPoint(cell.left() + 12, cell.center().y()) : QPoint(cell.right() - 12, cell.center().y());
        const QPoint onText = rtl ? QPoint(cell.right() - 12, cell.center().y()) : QPoint(cell.left() + 12, cell.center().y());
        EXPECT_TRUE(cells->linkAt(empty).isEmpty());
        QTest::mouseClick(cells, Qt::LeftButton, {}, empty);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(cells->linkAt(onText), QStringLiteral("https://example.com/go"));
        QTest::mouseClick(cells, Qt::LeftButton, {}, onText);
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/go")}) << (rtl ? "right to left" : "left to right");
    }
}

// A row that grows while streaming is built again; the rows before it keep their places.
TEST_F(ChatMarkdownTableFixture, AGrowingRowWidensItsColumnInPlace)
{
    ChatMarkdownTable *table = show(QStringLiteral("| name | value |\n|---|---|\n| a | 1 |\n| b | 2"));
    ASSERT_NE(table, nullptr);
    const int before = table->chrome()->cellRect(2, 1).width();
    ChatMarkdownTable *grown = show(QStringLiteral("| name | value |\n|---|---|\n| a | 1 |\n| b | 2 a much longer value |"));
    EXPECT_EQ(grown, table);
    EXPECT_EQ(markdown->lastUpdatedBlockCount(), 1);
    EXPECT_GT(table->chrome()->cellRect(2, 1).width(), before);
    EXPECT_EQ(table->chrome()->cellRect(1, 1).width(), table->chrome()->cellRect(2, 1).width());
    EXPECT_EQ(table->chrome()->cellText(2, 1), QStringLiteral("2 a much longer value"));
    EXPECT_EQ(table->chrome()->width(), table->chrome()->cellRect(2, 1).right() + 2);
}

// A cell holding a formula keeps a text view of its own, placed over its cell.
TEST_F(ChatMarkdownTableFixture, AFormulaCellHasItsOwnViewInsideItsCell)
{
    ChatMarkdownTable *table = show(QStringLiteral("| a | b |\n|---|---|\n| plain | \\(x^2\\) |"));
    ASSERT_NE(table, nullptr);
    const QList<ChatMarkdownTextView *> views = table->findChildren<ChatMarkdownTextView *>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_TRUE(table->chrome()->cellRect(1, 1).contains(views.front()->geometry()));
    EXPECT_TRUE(views.front()->isVisible());
}

// A drag selects from the character it began at to the one under the pointer, row by row and each
// row's cells in reading order (mirrored in a right-to-left table), whichever way it runs; the
// copy gives a row a line, its cells separated by tabs.
TEST_F(ChatMarkdownTableFixture, ADragSelectsCellsInReadingOrderInEitherDirection)
{
    for (const DirectedTable &sample : directedTables()) {
        SCOPED_TRACE(sample.locale);
        ChatMarkdownTableCells *cells = showIn(sample);
        ASSERT_NE(cells, nullptr);
        const QString bothRows = rowLine(sample.first) + u'\n' + rowLine(sample.second);
        struct Case
        {
            const char *what;
            QPoint from, to;
            QString copied;
        };
        const std::vector<Case> cases{
            {"forwards over two rows", nearStart(cells, 1, 0), nearEnd(cells, 2, 1), bothRows},
            {"backwards over two rows", nearEnd(cells, 2, 1), nearStart(cells, 1, 0), bothRows},
            {"from a row's last cell into the next row's first", nearStart(cells, 1, 1), nearEnd(cells, 2, 0),
             sample.first[1] + u'\n' + sample.second[0]},
            {"within one row", nearStart(cells, 2, 0), nearEnd(cells, 2, 1), rowLine(sample.second)},
            {"within one cell", nearStart(cells, 2, 0), nearEnd(cells, 2, 0), sample.second[0]},
            {"from above the table", QPoint(cells->width() / 2, -20), nearEnd(cells, 1, 1),
             rowLine(sample.header) + u'\n' + rowLine(sample.first)},
            {"to below the table", nearStart(cells, 2, 1), QPoint(cells->width() / 2, cells->height() + 20), sample.second[1]},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            vexo::test::dragWithLeftButton(cells, c.from, c.to);
            EXPECT_TRUE(cells->hasSelectedText());
            EXPECT_EQ(cells->selectedText(), c.copied);
        }
        // The keys copy what is selected and select the whole table.
        vexo::test::dragWithLeftButton(cells, nearStart(cells, 1, 1), nearEnd(cells, 2, 0));
        QApplication::clipboard()->clear();
        QTest::keyClick(cells, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), sample.first[1] + u'\n' + sample.second[0]);
        QTest::keyClick(cells, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(cells->selectedText(),
                  rowLine(sample.header) + u'\n' + rowLine(sample.first) + u'\n' + rowLine(sample.second));
        // A press that does not move selects nothing.
        QTest::mouseClick(cells, Qt::LeftButton, {}, nearStart(cells, 1, 0));
        EXPECT_FALSE(cells->hasSelectedText());
        EXPECT_EQ(cells->selectedText(), QString());
    }
}

// A double-click selects the word under the pointer, and only within its cell.
TEST_F(ChatMarkdownTableFixture, ADoubleClickSelectsTheWordUnderThePointer)
{
    for (const DirectedTable &sample : directedTables()) {
        SCOPED_TRACE(sample.locale);
        ChatMarkdownTableCells *cells = showIn(sample);
        ASSERT_NE(cells, nullptr);
        const QStringList words = sample.first[0].split(u' ');
        ASSERT_EQ(words.size(), 2);
        // The cell is as wide as its two words: its first quarter holds the first, its last the second.
        const QRect cell = cells->cellRect(1, 0);
        const bool rtl = sample.direction == Qt::RightToLeft;
        const QPoint first(rtl ? cell.right() - cell.width() / 4 : cell.left() + cell.width() / 4, cell.center().y());
        const QPoint second(rtl ? cell.left() + cell.width() / 5 : cell.right() - cell.width() / 5, cell.center().y());
        QTest::mouseDClick(cells, Qt::LeftButton, {}, first);
        EXPECT_EQ(cells->selectedText(), words[0]);
        QTest::mouseDClick(cells, Qt::LeftButton, {}, second);
        EXPECT_EQ(cells->selectedText(), words[1]);
        QTest::mouseDClick(cells, Qt::LeftButton, {}, cells->cellRect(2, 1).center());
        EXPECT_EQ(cells->selectedText(), sample.second[1]);
    }
}

// The calls a page's selection makes when a drag runs on into the table from the texts around it.
TEST_F(ChatMarkdownTableFixture, TheSelectionCallsSelectUpToAPointTheWholeTableOrNothing)
{
    for (const DirectedTable &sample : directedTables()) {
        SCOPED_TRACE(sample.locale);
        ChatMarkdownTableCells *cells = showIn(sample);
        ASSERT_NE(cells, nullptr);
        VexoSelectableText *text = selectableTextOf(cells);
        ASSERT_EQ(text, static_cast<VexoSelectableText *>(cells));
        const QString whole = rowLine(sample.header) + u'\n' + rowLine(sample.first) + u'\n' + rowLine(sample.second);
        const QPointF above(cells->width() / 2.0, -40);
        const QPointF below(cells->width() / 2.0, cells->height() + 40);
        struct Case
        {
            const char *what;
            bool fromStart;
            QPointF at;
            QString copied;
        };
        const std::vector<Case> cases{
            {"from the start to the end of a row", true, QPointF(nearEnd(cells, 1, 1)),
             rowLine(sample.header) + u'\n' + rowLine(sample.first)},
            {"from the start into a row's first cell", true, QPointF(nearEnd(cells, 1, 0)),
             rowLine(sample.header) + u'\n' + sample.first[0]},
            {"from the end back to a row's start", false, QPointF(nearStart(cells, 2, 0)), rowLine(sample.second)},
            {"from the end back into the last cell", false, QPointF(nearStart(cells, 2, 1)), sample.second[1]},
            {"from the start to below the table", true, below, whole},
            {"from the end to above the table", false, above, whole},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            text->selectTextUpTo(c.fromStart, c.at);
            EXPECT_TRUE(text->hasSelectedText());
            EXPECT_EQ(text->selectedText(), c.copied);
        }
        // Up to a point above the start from the start, or below the end from the end: nothing.
        text->selectTextUpTo(true, above);
        EXPECT_FALSE(text->hasSelectedText());
        text->selectTextUpTo(false, below);
        EXPECT_FALSE(text->hasSelectedText());
        text->selectWholeText();
        EXPECT_EQ(text->selectedText(), whole);
        text->clearSelectedText();
        EXPECT_FALSE(text->hasSelectedText());
        EXPECT_EQ(text->selectedText(), QString());
    }
}

// What is selected is drawn in the theme's selection colours, in every cell it covers and no
// other; cleared, the table looks as it did, and a press that selects nothing draws nothing again.
TEST_F(ChatMarkdownTableFixture, TheSelectionIsDrawnInTheSelectionColoursAndClearsToTheTableAsItWas)
{
    ChatMarkdownTable *table = show(directedTables().front().markdown);
    ASSERT_NE(table, nullptr);
    ChatMarkdownTableCells *cells = table->chrome();
    // Drawn twice, as a finished reply is: the second time from the kept drawing.
    cells->grab();
    const QImage plain = cells->grab().toImage();
    const QColor selection = vexoColors(cells).backgroundSelection.toQColor();
    EXPECT_EQ(pixelsIn(plain, cells->rect(), selection), 0);

    vexo::test::dragWithLeftButton(cells, nearStart(cells, 1, 1), nearEnd(cells, 2, 0));
    const QImage selected = cells->grab().toImage();
    EXPECT_GT(pixelsIn(selected, cells->cellRect(1, 1), selection), 20) << "the first row's last cell";
    EXPECT_GT(pixelsIn(selected, cells->cellRect(2, 0), selection), 20) << "the second row's first cell";
    for (const auto &[row, column] : {std::pair{0, 0}, {0, 1}, {1, 0}, {2, 1}})
        EXPECT_EQ(pixelsIn(selected, cells->cellRect(row, column), selection), 0) << row << "," << column;

    cells->clearSelectedText();
    cells->grab();
    EXPECT_EQ(cells->grab().toImage(), plain);
    // A press that moves nothing leaves the kept drawing alone.
    const int drawn = cells->drawCount();
    QTest::mouseClick(cells, Qt::LeftButton, {}, nearStart(cells, 1, 0));
    cells->grab();
    EXPECT_EQ(cells->drawCount(), drawn);
}

// A link opens on a press and release without a move; a drag over it selects instead.
TEST_F(ChatMarkdownTableFixture, ADragOverALinkSelectsAndOpensNothing)
{
    ChatMarkdownTable *table = show(QStringLiteral("| header | b |\n|---|---|\n| [open the site](https://example.com/go) | 2 |"));
    ASSERT_NE(table, nullptr);
    ChatMarkdownTableCells *cells = table->chrome();
    const QRect cell = cells->cellRect(1, 0);
    const QPoint onLink(cell.left() + 12, cell.center().y());
    const QPoint furtherOnLink(cell.right() - 12, cell.center().y());
    ASSERT_EQ(cells->linkAt(onLink), QStringLiteral("https://example.com/go"));
    ASSERT_EQ(cells->linkAt(furtherOnLink), QStringLiteral("https://example.com/go"));
    vexo::test::dragWithLeftButton(cells, onLink, furtherOnLink);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(cells->hasSelectedText());
    EXPECT_TRUE(QStringLiteral("open the site").contains(cells->selectedText())) << cells->selectedText().toStdString();
    vexo::test::dragWithLeftButton(cells, onLink, nearEnd(cells, 1, 1));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(cells->selectedText().endsWith(QStringLiteral("\t2"))) << cells->selectedText().toStdString();
    QTest::mouseClick(cells, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/go")});
    EXPECT_FALSE(cells->hasSelectedText());
}

// A formula cell's own view takes no drag of its own: the table selects across it and copies its
// text in its place in the row, and a cell's line breaks keep the row on one line.
TEST_F(ChatMarkdownTableFixture, AFormulaCellCopiesInItsPlaceInTheRow)
{
    ChatMarkdownTable *table = show(QStringLiteral("| a | b | c |\n|---|---|---|\n| plain | \\(x^2\\) | two<br>lines |"));
    ASSERT_NE(table, nullptr);
    ChatMarkdownTableCells *cells = table->chrome();
    const QList<ChatMarkdownTextView *> views = table->findChildren<ChatMarkdownTextView *>();
    ASSERT_EQ(views.size(), 1);
    const QString formula = cells->cellText(1, 1);
    ASSERT_FALSE(formula.isEmpty());
    const QString whole = QStringLiteral("a\tb\tc\nplain\t") + formula + QStringLiteral("\ttwo lines");
    cells->selectWholeText();
    EXPECT_EQ(cells->selectedText(), whole);
    // A drag pressed on the formula's view runs through the table's cells.
    ChatMarkdownTextView *view = views.front();
    const QPoint lastCellsEnd = cells->cellRect(1, 2).bottomRight() - QPoint(2, 2);
    vexo::test::dragWithLeftButton(view, QPoint(1, view->height() / 2), view->mapFrom(cells, lastCellsEnd));
    EXPECT_EQ(cells->selectedText(), formula + QStringLiteral("\ttwo lines"));
    // In a page's selection the formula's view is no text of its own: the table copies it once, in its place.
    auto *area = new VexoSelectionArea(&root, QStringLiteral("table"));
    area->selectAll();
    EXPECT_EQ(area->selectedText(), whole);
    vexo::test::dragWithLeftButton(view, QPoint(1, view->height() / 2), view->mapFrom(cells, lastCellsEnd));
    EXPECT_EQ(area->selectedText(), formula + QStringLiteral("\ttwo lines"));
}

// A drag along a wide table past the edge of its shown part scrolls it sideways; its scrollbar
// stays outside the selection.
TEST_F(ChatMarkdownTableFixture, ADragPastTheShownPartOfAWideTableScrollsIt)
{
    QString wide = QStringLiteral("| a | b | c | d |\n|---|---|---|---|\n|");
    for (int column = 0; column < 4; ++column)
        wide += QStringLiteral(" a rather long cell that makes the table wider than the reply %1 |").arg(column);
    ChatMarkdownTable *table = show(wide);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->hasOverflow());
    EXPECT_EQ(selectableTextOf(table->scrollbar()), nullptr);
    ChatMarkdownTableCells *cells = table->chrome();
    const int shownRight = table->scrollArea()->viewport()->width();
    vexo::test::dragWithLeftButton(cells, nearStart(cells, 1, 0), QPoint(shownRight + 40, cells->cellRect(1, 0).center().y()));
    EXPECT_GT(table->scrollArea()->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(cells->selectedText().startsWith(QStringLiteral("a rather long cell")));
}
