#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_table.h"
#include "widgets/chat/markdown/chat_markdown_table_cells.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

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

    QWidget root;
    ChatMarkdown *markdown = nullptr;
    QStringList opened;
};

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
