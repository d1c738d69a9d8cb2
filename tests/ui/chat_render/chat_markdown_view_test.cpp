#include "services/chat/render/chat_markdown_prepare.h"
#include "services/chat/render/chat_markdown_stream_parser.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_thin_scrollbar.h"
#include "widgets/chat/markdown/chat_code_highlighter.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_formula.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"
#include "widgets/chat/markdown/chat_markdown_image.h"
#include "widgets/chat/markdown/chat_markdown_list.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_table.h"
#include "widgets/chat/markdown/chat_markdown_table_cells.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vexo;

namespace {

class ChatMarkdownViewFixture : public ::testing::Test
{
protected:
    ChatMarkdownViewFixture()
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

    void show(const QString &text, int width = 640)
    {
        markdown->setData(text);
        root.resize(width, 900);
        QApplication::processEvents();
        root.layout()->activate();
        QApplication::processEvents();
    }

    // The centre of the first character whose link target is href, in root coordinates.
    std::optional<QPoint> linkPoint(ChatMarkdownTextView *view, const QString &text)
    {
        const QTextDocument &document = view->document();
        const int position = document.toPlainText().indexOf(text);
        if (position < 0)
            return std::nullopt;
        const QTextBlock block = document.findBlock(position);
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        const QRectF blockRect = document.documentLayout()->blockBoundingRect(block);
        const double x = line.cursorToX(position - block.position()) + 2;
        const double y = blockRect.top() + line.y() + line.height() / 2;
        return view->mapTo(&root, QPoint(int(x), int(y)));
    }

    void click(const QPoint &point)
    {
        QWidget *target = root.childAt(point);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&root, point));
    }

    QWidget root;
    ChatMarkdown *markdown = nullptr;
    QStringList opened;
};

TEST_F(ChatMarkdownViewFixture, NothingToShowIsAnEmptyBox)
{
    for (const char *text : {"", "  \n \n ", "<!-- align: right -->", "<source-icon id=\"3\"/>"}) {
        show(QString::fromUtf8(text));
        EXPECT_TRUE(markdown->blocks().empty()) << text;
        EXPECT_EQ(markdown->sizeHint().height(), 0) << text;
    }
}

TEST_F(ChatMarkdownViewFixture, LinksOpenOnlyWebAndMailAddresses)
{
    show(QStringLiteral("[web](https://example.com/a) [own](vexo://open/meeting) [file](file:///etc/passwd) "
                        "[script](javascript:alert(1)) [mail](mailto:me@example.com)"));
    auto *view = qobject_cast<ChatMarkdownTextView *>(markdown->blockWidget(0));
    ASSERT_NE(view, nullptr);
    for (const char *word : {"web", "own", "file", "script", "mail"}) {
        const auto point = linkPoint(view, QString::fromUtf8(word));
        ASSERT_TRUE(point) << word;
        click(*point);
    }
    EXPECT_EQ(opened, QStringList({QStringLiteral("https://example.com/a"), QStringLiteral("mailto:me@example.com")}));
}

// A drag over a link (ending on it too) selects text and opens nothing; a click on it still opens it.
TEST_F(ChatMarkdownViewFixture, ADragFromALinkSelectsInsteadOfOpeningIt)
{
    show(QStringLiteral("see [the web page](https://example.com/a) for more"));
    auto *view = qobject_cast<ChatMarkdownTextView *>(markdown->blockWidget(0));
    ASSERT_NE(view, nullptr);
    const auto from = linkPoint(view, QStringLiteral("the web"));
    const auto to = linkPoint(view, QStringLiteral("page"));
    ASSERT_TRUE(from && to);
    const QPoint start = view->mapFrom(&root, *from);
    const QPoint end = view->mapFrom(&root, *to);
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    QTest::mouseMove(view, end);
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
    EXPECT_TRUE(opened.isEmpty()) << "the drag opened the link";
    EXPECT_EQ(view->selectedText(), QStringLiteral("the web "));
    click(*from);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/a")});
    EXPECT_FALSE(view->hasSelectedText()) << "a click leaves a selection behind";
}

// A link in a list item, and in a list nested in one, opens from where its words are drawn, in
// a window of either direction.
TEST_F(ChatMarkdownViewFixture, LinksInListItemsOpenWhereTheyAreDrawn)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        root.setLayoutDirection(direction);
        opened.clear();
        show(QStringLiteral("- see [web](https://example.com/a)\n  1. or [mail](mailto:me@example.com)\n- plain"));
        for (const char *word : {"web", "mail"}) {
            ChatMarkdownTextView *view = nullptr;
            for (ChatMarkdownTextView *candidate : markdown->findChildren<ChatMarkdownTextView *>()) {
                if (candidate->plainText().contains(QString::fromUtf8(word)))
                    view = candidate;
            }
            ASSERT_NE(view, nullptr) << word;
            const auto point = linkPoint(view, QString::fromUtf8(word));
            ASSERT_TRUE(point) << word;
            click(*point);
        }
        EXPECT_EQ(opened, QStringList({QStringLiteral("https://example.com/a"), QStringLiteral("mailto:me@example.com")}));
    }
}

TEST_F(ChatMarkdownViewFixture, StreamingRebuildsOnlyTheGrowingBlock)
{
    show(QStringLiteral("# Title\n\nfirst paragraph\n\nsecond"));
    ASSERT_EQ(markdown->blocks().size(), 3u);
    QWidget *heading = markdown->blockWidget(0);
    QWidget *first = markdown->blockWidget(1);
    QWidget *growing = markdown->blockWidget(2);
    show(QStringLiteral("# Title\n\nfirst paragraph\n\nsecond grows"));
    EXPECT_EQ(markdown->blockWidget(0), heading);
    EXPECT_EQ(markdown->blockWidget(1), first);
    // The growing paragraph takes its new text in the widget it had.
    EXPECT_EQ(markdown->lastRebuiltBlockCount(), 0);
    EXPECT_EQ(markdown->lastUpdatedBlockCount(), 1);
    EXPECT_EQ(markdown->blockWidget(2), growing);
    auto *last = qobject_cast<ChatMarkdownTextView *>(markdown->blockWidget(2));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->plainText(), QStringLiteral("second grows"));
}

// A reply streamed in small chunks: the blocks it already finished are never placed again (only the
// blocks built anew are), and every block stands where a whole parse of the same text puts it.
TEST_F(ChatMarkdownViewFixture, StreamingPlacesOnlyTheBlocksItBuildsAndLaysThemOutAsAWholeParse)
{
    QString reply;
    for (int i = 0; i < 6; ++i) {
        reply += QStringLiteral("## Part %1\n\nA paragraph with **bold** and `code` that wraps at this width, "
                                "followed by more words.\n\n- one\n- two\n\n").arg(i);
        reply += QStringLiteral("| a | b |\n|---|---|\n| %1 | 2 |\n\n```cpp\nint x = %1;\n```\n\n> quoted\n\n---\n\n").arg(i);
    }
    QWidget wholeRoot;
    new VexoThemeScope(&wholeRoot, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *wholeLayout = new QVBoxLayout(&wholeRoot);
    wholeLayout->setContentsMargins(0, 0, 0, 0);
    wholeLayout->addStretch();
    wholeRoot.resize(640, 900);
    wholeRoot.show();

    int checkedWithHistory = 0;
    for (qsizetype end = 40; end < reply.size() + 40; end += 40) {
        const QString text = reply.left(end);
        const qint64 placedBefore = markdown->placedBlockCount();
        show(text);
        const qint64 placed = markdown->placedBlockCount() - placedBefore;
        if (markdown->blocks().size() > 4) {
            EXPECT_LE(placed, markdown->lastRebuiltBlockCount() + 1)
                << "at " << end << ": finished blocks were placed again";
            ++checkedWithHistory;
        }
        auto whole = std::make_unique<ChatMarkdown>(text, false);
        whole->buildPendingBlocks();
        wholeLayout->insertWidget(0, whole.get());
        QApplication::processEvents();
        wholeRoot.layout()->activate();
        QApplication::processEvents();
        ASSERT_EQ(markdown->blocks(), whole->blocks()) << "at " << end;
        EXPECT_EQ(markdown->height(), whole->height()) << "at " << end;
        for (size_t i = 0; i < markdown->blocks().size(); ++i) {
            QWidget *streamed = markdown->blockWidget(i);
            QWidget *parsed = whole->blockWidget(i);
            ASSERT_EQ(streamed == nullptr, parsed == nullptr) << "at " << end << ", block " << i;
            if (streamed) {
                EXPECT_EQ(QRect(streamed->mapTo(markdown, QPoint(0, 0)), streamed->size()),
                          QRect(parsed->mapTo(whole.get(), QPoint(0, 0)), parsed->size()))
                    << "at " << end << ", block " << i;
            }
        }
    }
    EXPECT_GT(checkedWithHistory, 20);
}

// A long reply streaming at its end: Qt lays out and paints by walking every child of a widget, so
// the finished blocks must not all stand side by side under the text, or each chunk walks them all.
TEST_F(ChatMarkdownViewFixture, AThousandBlockReplyKeepsItsBlocksInSmallGroups)
{
    QString reply;
    for (int i = 0; i < 1000; ++i)
        reply += QStringLiteral("Paragraph %1 with **bold** words.\n\n").arg(i);
    for (qsizetype end = reply.size() - 400; end <= reply.size(); end += 40) {
        show(reply.left(end));
        // The text the stream starts from is long: its parse off the UI thread lands first.
        if (markdown->isParsing())
            markdown->buildPendingBlocks();
    }
    ASSERT_EQ(markdown->blocks().size(), 1000u);
    markdown->buildPendingBlocks();
    QApplication::processEvents();
    const qsizetype direct = markdown->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size();
    EXPECT_LE(direct, 64) << "the text's widget holds every block itself";
    QHash<QWidget *, int> blocksUnder;
    for (size_t i = 0; i < markdown->blocks().size(); ++i) {
        QWidget *block = markdown->blockWidget(i);
        ASSERT_NE(block, nullptr) << i;
        ++blocksUnder[block->parentWidget()];
    }
    for (auto it = blocksUnder.cbegin(); it != blocksUnder.cend(); ++it)
        EXPECT_LE(it.value(), 64) << "a group of " << it.value() << " blocks";
}

// Blocks that show nothing take no gap, even when a whole run of them stands between two texts.
TEST_F(ChatMarkdownViewFixture, ARunOfBlocksShowingNothingLeavesOneGap)
{
    for (const int empty : {1, 31, 32, 40, 64, 70}) {
        QString text = QStringLiteral("first\n\nsecond\n\n");
        for (int i = 0; i < empty; ++i)
            text += QStringLiteral("![]()\n\n");
        text += QStringLiteral("last");
        show(text);
        markdown->buildPendingBlocks();
        QApplication::processEvents();
        root.layout()->activate();
        QApplication::processEvents();
        const size_t last = markdown->blocks().size() - 1;
        ASSERT_EQ(last, size_t(2 + empty)) << empty;
        const auto boxOf = [&](size_t i) {
            QWidget *block = markdown->blockWidget(i);
            return QRect(block->mapTo(markdown, QPoint(0, 0)), block->size());
        };
        for (size_t i = 2; i < last; ++i)
            ASSERT_EQ(markdown->blockWidget(i), nullptr) << "block " << i << " shows something";
        ASSERT_NE(markdown->blockWidget(last), nullptr);
        const int gap = boxOf(1).top() - boxOf(0).bottom();
        EXPECT_EQ(boxOf(last).top() - boxOf(1).bottom(), gap) << empty << " empty blocks";
    }
}

// A reply far taller than its window, given at once (opened from history) in a scroll area: only
// the blocks at its end are built at once; the others wait and are built as the reader comes near
// them, and once all are built they stand one under another at the heights they take, as a text
// built in full.
TEST(ChatMarkdownLongText, ItsEndIsBuiltAtOnceAndTheRestAsItIsRead)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Paragraph %1 of a long answer, with **bold** words and `code` in it.\n\n").arg(i);
    QScrollArea area;
    new VexoThemeScope(&area, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *markdown = new ChatMarkdown(content);
    column->addWidget(markdown);
    area.setWidget(content);
    area.resize(640, 600);
    area.show();
    QApplication::processEvents();

    markdown->setData(text);
    const size_t total = markdown->blocks().size();
    ASSERT_EQ(total, 400u);
    EXPECT_LT(markdown->lastRebuiltBlockCount(), 60) << "the whole text was built at once";
    EXPECT_NE(markdown->blockWidget(total - 1), nullptr) << "the end of the text shows first";
    EXPECT_EQ(markdown->blockWidget(0), nullptr);
    EXPECT_GT(markdown->pendingBlockCount(), 300u);

    // The reader jumps to the middle: what is there is built before the rest.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_GT(area.verticalScrollBar()->maximum(), 10 * area.viewport()->height());
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    const auto middleBuilt = [&] {
        const QPoint centre = markdown->mapFrom(area.viewport(), area.viewport()->rect().center());
        for (int dy = -30; dy <= 30; dy += 10) {
            if (markdown->childAt(centre + QPoint(0, dy)))
                return true;
        }
        return false;
    };
    for (int turn = 0; turn < 5000 && !middleBuilt(); ++turn)
        QApplication::processEvents();
    ASSERT_TRUE(middleBuilt());
    EXPECT_EQ(markdown->blockWidget(0), nullptr);
    EXPECT_GT(markdown->pendingBlockCount(), total / 2) << "the blocks on screen were not built first";

    // Blocks far from the screen wait until the reader comes near them.
    QTRY_VERIFY_WITH_TIMEOUT(!markdown->hasIdleWork(), 30000);
    EXPECT_GT(markdown->pendingBlockCount(), total / 2) << "blocks far from the screen were built";
    markdown->buildPendingBlocks();
    // Posted events only (the built blocks show, the layout runs): no idle slice lets them go.
    QCoreApplication::sendPostedEvents();
    content->layout()->activate();
    QCoreApplication::sendPostedEvents();

    const int width = markdown->width();
    const auto boxOf = [&](size_t i) {
        QWidget *block = markdown->blockWidget(i);
        return QRect(block->mapTo(markdown, QPoint(0, 0)), block->size());
    };
    int gap = -1;
    for (size_t i = 0; i < total; ++i) {
        QWidget *block = markdown->blockWidget(i);
        ASSERT_NE(block, nullptr) << i;
        ASSERT_TRUE(block->isVisibleTo(markdown)) << "block " << i;
        EXPECT_EQ(block->width(), width) << "block " << i;
        EXPECT_EQ(block->height(), block->heightForWidth(width)) << "block " << i;
        if (i == 0)
            continue;
        const QRect above = boxOf(i - 1);
        if (gap < 0)
            gap = boxOf(i).y() - above.bottom() - 1;
        EXPECT_EQ(boxOf(i).y(), above.bottom() + 1 + gap) << "block " << i;
    }
    EXPECT_GE(gap, 0);
    EXPECT_GE(markdown->height(), boxOf(total - 1).bottom());
}

// A reply read in a scroll area, built whole (as one that streamed in): the blocks far from the
// screen are let go while idle, holding their places, so nothing the reader sees moves; a theme
// switch then builds what is on screen at once, and a block it never reached takes the new theme
// once the reader scrolls to it.
TEST(ChatMarkdownLongText, ReadInAScrollAreaItKeepsOnlyTheBlocksNearTheScreen)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Paragraph %1 of a long answer, with **bold** words and `code` in it.\n\n").arg(i);
    QScrollArea area;
    auto *scope = new VexoThemeScope(&area, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *markdown = new ChatMarkdown(content);
    column->addWidget(markdown);
    area.setWidget(content);
    area.resize(640, 600);
    area.show();
    QApplication::processEvents();

    markdown->setData(text);
    markdown->buildPendingBlocks();
    const size_t total = markdown->blocks().size();
    ASSERT_EQ(total, 400u);
    ASSERT_EQ(markdown->builtBlockCount(), total);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    const int height = markdown->height();
    ASSERT_GT(height, 10 * area.viewport()->height());
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    const QPoint centre = markdown->mapFrom(area.viewport(), area.viewport()->rect().center());
    const auto blockAt = [&](QPoint at) -> size_t {
        for (size_t i = 0; i < total; ++i) {
            const QWidget *block = markdown->blockWidget(i);
            if (block && QRect(block->mapTo(markdown, QPoint(0, 0)), block->size()).contains(at))
                return i;
        }
        return total;
    };
    size_t read = total;
    for (int dy = -30; dy <= 30 && read == total; dy += 10)
        read = blockAt(centre + QPoint(0, dy));
    ASSERT_LT(read, total);
    const QPoint readAt = markdown->blockWidget(read)->mapTo(markdown, QPoint(0, 0));

    QTRY_VERIFY_WITH_TIMEOUT(!markdown->hasIdleWork(), 10000);
    EXPECT_LT(markdown->builtBlockCount(), total / 4) << "the blocks far from the screen were kept";
    EXPECT_EQ(markdown->blockWidget(0), nullptr);
    EXPECT_EQ(markdown->blockWidget(total - 1), nullptr);
    ASSERT_NE(markdown->blockWidget(read), nullptr) << "the block read was let go";
    QApplication::processEvents();
    EXPECT_EQ(markdown->height(), height) << "letting blocks go changed the text's height";
    EXPECT_EQ(markdown->blockWidget(read)->mapTo(markdown, QPoint(0, 0)), readAt) << "what the reader sees moved";

    const auto colourOf = [](const QWidget *block) {
        const auto *view = qobject_cast<const ChatMarkdownTextView *>(block);
        return view ? view->document().begin().begin().fragment().charFormat().foreground().color() : QColor();
    };
    const QColor light = colourOf(markdown->blockWidget(read));
    scope->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    const QColor dark = ChatMarkdownConfig::of(markdown).paragraph.color->toQColor();
    ASSERT_NE(light, dark);
    ASSERT_NE(markdown->blockWidget(read), nullptr);
    EXPECT_EQ(colourOf(markdown->blockWidget(read)), dark) << "the block on screen kept the old theme";

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(markdown->blockWidget(total - 1) != nullptr, 10000);
    EXPECT_EQ(colourOf(markdown->blockWidget(total - 1)), dark) << "a block scrolled to kept the old theme";
    QTRY_VERIFY_WITH_TIMEOUT(!markdown->hasIdleWork(), 10000);
    EXPECT_EQ(markdown->blockWidget(read), nullptr) << "the block left behind was kept";
    EXPECT_NE(markdown->blockWidget(total - 1), nullptr);
}

// A text longer than a frame's parse, given at once, is parsed off the UI thread: the call returns
// before its blocks exist, and once the parse lands the view shows the newest text, whatever
// happened to it meanwhile, exactly as a parse of that text on the spot would.
TEST(ChatMarkdownLongText, AVeryLongTextIsParsedAsideAndShowsTheNewestText)
{
    QString text;
    while (text.size() <= ChatMarkdown::kParsedAsideChars)
        text += QStringLiteral("Paragraph %1 of a long answer, with **bold** words and `code` in it.\n\n").arg(text.size());
    const struct
    {
        const char *name;
        QString meanwhile; // given while the parse is under way; empty: nothing
        bool newTheme;
    } cases[] = {
        {"nothing happens meanwhile", {}, false},
        {"it grows meanwhile", text + QStringLiteral("And a **last** line."), false},
        {"it is replaced by a short text", QStringLiteral("# Short\n\nJust this."), false},
        {"the theme changes meanwhile", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QScrollArea area;
        auto *scope = new VexoThemeScope(&area, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        area.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *markdown = new ChatMarkdown(content);
        column->addWidget(markdown);
        area.setWidget(content);
        area.resize(640, 600);
        area.show();
        QApplication::processEvents();

        markdown->setData(text);
        EXPECT_TRUE(markdown->isParsing());
        EXPECT_TRUE(markdown->blocks().empty()) << "the text was parsed on the UI thread";
        if (!c.meanwhile.isEmpty())
            markdown->setData(c.meanwhile);
        if (c.newTheme)
            scope->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !markdown->isParsing(); }, 10000));

        const QString shown = c.meanwhile.isEmpty() ? text : c.meanwhile;
        ChatMarkdownStreamParser direct;
        direct.parse(prepareChatMarkdownSource(shown, false));
        EXPECT_TRUE(markdown->blocks() == direct.blocks()) << markdown->blocks().size() << " blocks";
        ASSERT_FALSE(markdown->blocks().empty());
        EXPECT_NE(markdown->blockWidget(markdown->blocks().size() - 1), nullptr) << "its end shows first";
        markdown->buildPendingBlocks();
        EXPECT_EQ(markdown->pendingBlockCount(), 0u);
    }
}

TEST_F(ChatMarkdownViewFixture, WideTablesScrollWithTheirOwnBar)
{
    const QString wide = QStringLiteral("| a very long header cell | another very long header cell | third one |\n"
                                        "|---|---|---|\n| 1 | 2 |");
    show(wide, 200);
    auto *table = qobject_cast<ChatMarkdownTable *>(markdown->blockWidget(0));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->hasOverflow());
    EXPECT_TRUE(table->scrollbar()->isVisible());
    EXPECT_LE(table->width(), 200);
    EXPECT_GT(table->chrome()->width(), 200);
    // A press at the end of the track scrolls to the end.
    QScrollBar *bar = table->scrollArea()->horizontalScrollBar();
    QTest::mousePress(table->scrollbar(), Qt::LeftButton, {}, QPoint(table->scrollbar()->width() - 1, 4));
    EXPECT_GE(bar->value(), bar->maximum() - 2);
    EXPECT_GE(table->scrollbar()->thumbRect().width(), 48);

    show(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"), 640);
    table = qobject_cast<ChatMarkdownTable *>(markdown->blockWidget(0));
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->hasOverflow());
    EXPECT_FALSE(table->scrollbar()->isVisible());
}

TEST_F(ChatMarkdownViewFixture, TaskItemsShowTheirBoxes)
{
    show(QStringLiteral("- [x] done\n- [ ] open\n- plain"));
    const auto boxes = markdown->findChildren<ChatMarkdownCheckbox *>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->isChecked() + boxes[1]->isChecked(), 1);
    const auto items = markdown->findChildren<ChatMarkdownListItem *>();
    ASSERT_EQ(items.size(), 3);
    int textMarkers = 0;
    for (const ChatMarkdownListItem *item : items) {
        const auto *box = item->findChild<ChatMarkdownCheckbox *>();
        textMarkers += !item->markerText().isEmpty();
        // A box stands in the marker's place, its gap before the item's text.
        if (box && item->content()) {
            EXPECT_LT(box->geometry().right(), item->content()->geometry().left());
        }
        EXPECT_EQ(box == nullptr, item->markerText() == QStringLiteral("\u2022"));
    }
    EXPECT_EQ(textMarkers, 1);
}

// Numbers end a pixel before their items' text, bullets start together at the edge, and each
// marker sits on its item's first line, in a window of either direction.
TEST_F(ChatMarkdownViewFixture, NumbersEndBeforeTheirTextAndMarkersSitOnTheirFirstLine)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        const bool rtl = direction == Qt::RightToLeft;
        root.setLayoutDirection(direction);
        // The Arabic item holds a nested list: its text stands first in a column.
        show(QStringLiteral("8. eight\n9. nine\n10. ten\n\n- \u0645\u0631\u062d\u0628\u0627\n  - inner\n- two"));
        auto items = markdown->findChildren<ChatMarkdownListItem *>();
        ASSERT_EQ(items.size(), 6);
        items.removeAt(4); // the nested item
        std::vector<QRect> markers;
        std::vector<int> tops; // each marker's top below its first line's
        for (ChatMarkdownListItem *item : items) {
            markers.push_back(item->markerRect().translated(item->mapTo(&root, QPoint(0, 0))));
            const auto *text = item->content()->findChild<ChatMarkdownTextView *>();
            if (!text)
                text = qobject_cast<ChatMarkdownTextView *>(item->content());
            ASSERT_NE(text, nullptr);
            // The marker stands on the first line: lower than its top where the line is taller
            // than the marker's own (Arabic letters in a fallback font).
            const QTextLine first = text->document().firstBlock().layout()->lineAt(0);
            const int lineTop = text->mapTo(&root, QPoint(0, int(first.y()))).y();
            tops.push_back(markers.back().top() - lineTop);
            EXPECT_GE(tops.back(), 0) << item->markerText().toStdString();
            EXPECT_LT(tops.back(), first.ascent() / 2) << item->markerText().toStdString();
        }
        EXPECT_GT(tops[3], tops[4]) << "the marker of the Arabic item stands above its words";
        const auto start = [&](const QRect &r) { return rtl ? r.right() : r.left(); };
        for (int i = 0; i < 3; ++i) {
            const QRect text = items[i]->content()->geometry().translated(items[i]->mapTo(&root, QPoint(0, 0)));
            // A pixel between the number and the text.
            EXPECT_EQ(rtl ? markers[i].left() - text.right() : text.left() - markers[i].right(), 2) << i;
        }
        EXPECT_NE(start(markers[0]), start(markers[2])) << "numbers of two widths start apart";
        EXPECT_EQ(start(markers[3]), start(markers[4])) << "the bullets start together";
    }
}

// The outer marker on a line of its own, the nested one below it and indented from the window's
// start edge: the left, or the right in a right-to-left window.
TEST_F(ChatMarkdownViewFixture, ItemStartingWithNestedListPutsItsMarkerAbove)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        root.setLayoutDirection(direction);
        show(QStringLiteral("- - inner"));
        const auto items = markdown->findChildren<ChatMarkdownListItem *>();
        ASSERT_EQ(items.size(), 2);
        QRect first = items[0]->markerRect().translated(items[0]->mapTo(&root, QPoint(0, 0)));
        QRect second = items[1]->markerRect().translated(items[1]->mapTo(&root, QPoint(0, 0)));
        if (second.y() < first.y())
            std::swap(first, second);
        EXPECT_LE(first.y() + first.height() / 2, second.y());
        if (direction == Qt::RightToLeft) {
            EXPECT_LT(second.right(), first.right());
        } else {
            EXPECT_GT(second.x(), first.x());
        }
    }
}

TEST_F(ChatMarkdownViewFixture, FormulasShowTheirSourceDimmedUntilTypeset)
{
    show(QStringLiteral("inline \\(a_1\\) text\n\n$$x^2$$"));
    auto *text = qobject_cast<ChatMarkdownTextView *>(markdown->blockWidget(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->plainText(), QStringLiteral("inline \\(a_1\\) text"));
    const QTextBlock block = text->document().firstBlock();
    const int at = text->plainText().indexOf(QStringLiteral("\\("));
    QColor formulaColour;
    QColor textColour;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() <= at && at < fragment.position() + fragment.length())
            formulaColour = fragment.charFormat().foreground().color();
        if (fragment.position() == 0)
            textColour = fragment.charFormat().foreground().color();
    }
    EXPECT_NEAR(formulaColour.alphaF(), textColour.alphaF() * 0.72, 0.01);

    auto *display = qobject_cast<ChatMarkdownFormulaBlock *>(markdown->blockWidget(1));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->raw(), QStringLiteral("$$x^2$$"));
    EXPECT_LE(display->width(), 640);
}

// A display formula stands as far from its box's bottom as from its top while it fits; one wider
// than the reply adds its scroll bar below, so the bar never covers it.
TEST_F(ChatMarkdownViewFixture, ADisplayFormulaSitsMidBoxAndTakesTheBarOnlyWhenItScrolls)
{
    struct Case
    {
        QString formula;
        int width;
        bool scrolls;
    };
    const Case cases[] = {
        {QStringLiteral("$$x^2$$"), 640, false},
        {QStringLiteral("$$") + QStringLiteral("a_1 + b_2 + c_3 + ").repeated(12) + QStringLiteral("z$$"), 240, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula.toStdString());
        show(c.formula, c.width);
        auto *display = qobject_cast<ChatMarkdownFormulaBlock *>(markdown->blockWidget(0));
        ASSERT_NE(display, nullptr);
        auto *frame = display->findChild<ChatMarkdownFrame *>();
        auto *scroll = display->findChild<QScrollArea *>();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(scroll, nullptr);
        QScrollBar *bar = scroll->horizontalScrollBar();
        EXPECT_EQ(bar->maximum() > 0, c.scrolls);
        const QRect formula(display->formulaView()->mapTo(frame, QPoint(0, 0)), display->formulaView()->size());
        EXPECT_EQ(formula.top(), ChatMarkdownFormulaBlock::kGap);
        const int below = frame->height() - formula.bottom() - 1;
        if (c.scrolls) {
            EXPECT_EQ(below, ChatMarkdownFormulaBlock::kGap + bar->sizeHint().height());
            EXPECT_TRUE(bar->isVisible());
        } else {
            EXPECT_EQ(below, ChatMarkdownFormulaBlock::kGap);
        }
    }
}

// A block keeps its laid-out text: the layouts of a pass ask its height at more than one width,
// and each width it has answered is answered again without laying the text out anew.
TEST_F(ChatMarkdownViewFixture, ABlockAnswersTheWidthsItKnowsWithoutLayingItsTextOutAgain)
{
    show(QStringLiteral("A paragraph long enough to wrap at the narrower of the two widths the layouts ask about, "
                        "and then some more words so that it wraps at the wider one as well."));
    auto *view = qobject_cast<ChatMarkdownTextView *>(markdown->blockWidget(0));
    ASSERT_NE(view, nullptr);
    const int wide = view->heightForWidth(600);
    const int narrow = view->heightForWidth(200);
    ASSERT_GT(narrow, wide);
    int layouts = 0;
    QObject::connect(view->document().documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, view,
                     [&layouts] { ++layouts; });
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(view->heightForWidth(600), wide);
        EXPECT_EQ(view->heightForWidth(200), narrow);
    }
    EXPECT_EQ(layouts, 0) << "the text was laid out again for a width it had answered";
}

// An image is laid out at the size it shows: a bundled picture at its own height (at most 300 px),
// the error box at the box's height; neither at 0 px.
TEST_F(ChatMarkdownViewFixture, ImagesAreLaidOutAtTheSizeTheyShow)
{
    const struct
    {
        const char *markdown;
        bool error;
    } cases[] = {
        {"Before\n\n![a](/assets/icons/vexo/album.svg)\n\nAfter", false},
        {"Before\n\n![a](http://plain.example/p.png)\n\nAfter", true},
    };
    for (const auto &c : cases) {
        show(QString::fromUtf8(c.markdown));
        QTest::qWait(20);
        auto *image = qobject_cast<ChatMarkdownImage *>(markdown->blockWidget(1));
        ASSERT_NE(image, nullptr) << c.markdown;
        EXPECT_EQ(image->showsError(), c.error) << c.markdown;
        const int shown = c.error ? 20 : 10;
        EXPECT_GE(image->height(), shown) << c.markdown << ": laid out at " << image->height() << " px";
        QWidget *after = markdown->blockWidget(2);
        ASSERT_NE(after, nullptr);
        EXPECT_GE(after->y(), image->y() + image->height()) << c.markdown << ": the next block overlaps the image";
    }
}

TEST_F(ChatMarkdownViewFixture, ImagesOutsideHttpsAndBundledAssetsShowTheErrorBox)
{
    const struct
    {
        const char *markdown;
        ChatMarkdownImageSource::Kind kind;
        std::optional<bool> error;
    } cases[] = {
        {"![a](http://plain.example/p.png)", ChatMarkdownImageSource::Kind::refused, true},
        {"![a](/assets/icons/vexo/album.svg)", ChatMarkdownImageSource::Kind::asset, false},
        {"![a](assets/../../etc/passwd)", ChatMarkdownImageSource::Kind::refused, true},
        {"![a](https://127.0.0.1:1/p.png)", ChatMarkdownImageSource::Kind::network, std::nullopt},
    };
    for (const auto &c : cases) {
        show(QString::fromUtf8(c.markdown));
        auto *image = qobject_cast<ChatMarkdownImage *>(markdown->blockWidget(0));
        ASSERT_NE(image, nullptr) << c.markdown;
        EXPECT_EQ(image->source().kind, c.kind) << c.markdown;
        if (c.error) {
            EXPECT_EQ(image->showsError(), *c.error) << c.markdown;
        }
        if (c.kind == ChatMarkdownImageSource::Kind::asset) {
            EXPECT_TRUE(image->hasPicture()) << c.markdown;
        }
    }
}

} // namespace

namespace {

// The colour the highlighter gave the text at position of the code block's document, if any.
std::optional<QColor> codeColorAt(const ChatMarkdownTextView *view, const QString &word, int occurrence = 0)
{
    const QTextDocument &document = view->document();
    int position = -1;
    for (int i = 0; i <= occurrence; ++i)
        position = int(document.toPlainText().indexOf(word, position + 1));
    if (position < 0)
        return std::nullopt;
    const QTextBlock block = document.findBlock(position);
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
            return range.format.foreground().color();
    }
    return std::nullopt;
}

} // namespace

TEST_F(ChatMarkdownViewFixture, CodeBlocksAreColouredByTheirLanguage)
{
    show(QStringLiteral("```cpp\nint main() { return 42; } // \"not a string\"\nconst char *s = \"a // b\"; /* one\nstill */ x\n```\n\n"
                        "```\nint plain = 1;\n```"));
    const QList<ChatMarkdownTextView *> views = markdown->findChildren<ChatMarkdownTextView *>();
    ASSERT_EQ(views.size(), 2);
    const VexoColors &colors = vexo::vexo(markdown);
    const auto colour = [&colors](ChatCodeToken token) { return ChatCodeHighlighter::tokenColor(token, colors); };
    const ChatMarkdownTextView *code = views[0];
    EXPECT_EQ(codeColorAt(code, "int"), colour(ChatCodeToken::type));
    EXPECT_EQ(codeColorAt(code, "return"), colour(ChatCodeToken::keyword));
    EXPECT_EQ(codeColorAt(code, "42"), colour(ChatCodeToken::number));
    // A quote inside a comment is comment; a comment sign inside a string is string.
    EXPECT_EQ(codeColorAt(code, "not a string"), colour(ChatCodeToken::comment));
    EXPECT_EQ(codeColorAt(code, "a // b"), colour(ChatCodeToken::string));
    // A block comment runs on into the next line and ends there.
    EXPECT_EQ(codeColorAt(code, "still"), colour(ChatCodeToken::comment));
    EXPECT_EQ(codeColorAt(code, " x"), std::nullopt);
    // A block without a language stays plain.
    EXPECT_EQ(codeColorAt(views[1], "int"), std::nullopt);
    EXPECT_TRUE(ChatCodeRules::forLanguage(QStringLiteral(" Python title=a.py ")).rules.size() > 0);
    EXPECT_TRUE(ChatCodeRules::forLanguage(QStringLiteral("brainfuck")).isEmpty());
}

namespace {

// Whether the picture holds a vertical line at x, in the colour of the table's lines, across the
// body row at row: the cells on both sides show their background there.
bool chatTableLineAt(const QImage &picture, int x, const QRect &row)
{
    if (x < 3 || x + 3 >= picture.width())
        return false;
    for (const int y : {row.top() + 2, row.center().y(), row.bottom() - 2}) {
        const QRgb line = picture.pixel(x, y);
        if (line == picture.pixel(x - 3, y) || line == picture.pixel(x + 3, y))
            return false;
    }
    return true;
}

} // namespace

TEST_F(ChatMarkdownViewFixture, ATableInARightToLeftWindowDrawsItsColumnLinesBetweenTheMirroredCells)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        root.setLayoutDirection(direction);
        show(QStringLiteral("| a wide first column | b |\n|---|---|\n| 1 | 2 |"));
        auto *chrome = markdown->findChild<ChatMarkdownTableCells *>(QStringLiteral("chat-markdown-table-chrome"));
        ASSERT_NE(chrome, nullptr);
        const QRect first = chrome->cellRect(1, 0);
        const QRect second = chrome->cellRect(1, 1);
        // The first column stands at the start edge; the line runs in the gap between the two.
        const bool rtl = direction == Qt::RightToLeft;
        EXPECT_EQ(first.left() > second.left(), rtl);
        const int line = rtl ? second.right() + 1 : first.right() + 1;
        EXPECT_TRUE(chatTableLineAt(chrome->grab().toImage(), line, first)) << (rtl ? "right to left" : "left to right");
    }
}

namespace {

// WCAG contrast of two colours: 1 for the same, 21 for black on white.
double chatContrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

} // namespace

// Every style in dark keeps the code's colours: each token in the theme's own colour for it, set
// apart from the plain code text and readable on the code block's background.
TEST(ChatMarkdownDarkCode, EveryDarkStyleColoursCodeReadably)
{
    for (int index = 0; index < kVexoStyleCount; ++index) {
        const auto style = static_cast<VexoThemeStyle>(index);
        SCOPED_TRACE(index);
        QWidget root;
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::dark, style, nullptr));
        auto *layout = new QVBoxLayout(&root);
        auto *markdown = new ChatMarkdown(&root);
        layout->addWidget(markdown);
        markdown->setData(QStringLiteral("```cpp\nint main() { return 42; } // done\nauto s = \"text\";\n```"));
        root.resize(640, 400);
        root.show();
        QApplication::processEvents();
        const ChatMarkdownTextView *code = markdown->findChild<ChatMarkdownTextView *>();
        ASSERT_NE(code, nullptr);
        const VexoColors &colors = vexo::vexo(markdown);
        const QColor background = colors.backgroundSubtle.toQColor();
        const QColor plain = colors.textPrimary.toQColor();
        const struct
        {
            const char *word;
            ChatCodeToken token;
        } tokens[] = {{"int", ChatCodeToken::type}, {"return", ChatCodeToken::keyword}, {"42", ChatCodeToken::number},
                      {"done", ChatCodeToken::comment}, {"text", ChatCodeToken::string}};
        for (const auto &t : tokens) {
            SCOPED_TRACE(t.word);
            const std::optional<QColor> shown = codeColorAt(code, QString::fromLatin1(t.word));
            ASSERT_TRUE(shown.has_value()) << "drawn plain";
            EXPECT_EQ(*shown, ChatCodeHighlighter::tokenColor(t.token, colors));
            if (t.token != ChatCodeToken::comment) {
                EXPECT_NE(shown->rgb(), plain.rgb()) << "not set apart from plain text";
            }
            EXPECT_GE(chatContrast(*shown, background), 3.0) << shown->name().toStdString() << " on "
                                                             << background.name().toStdString();
        }
    }
}

// A live switch to dark colours the code again in the dark theme's colours.
TEST_F(ChatMarkdownViewFixture, CodeTakesTheDarkColoursOnALiveSwitch)
{
    show(QStringLiteral("```py\ndef f():\n    return 1\n```"));
    auto *scope = root.findChild<VexoThemeScope *>();
    ASSERT_NE(scope, nullptr);
    const QColor lightKeyword = ChatCodeHighlighter::tokenColor(ChatCodeToken::keyword, vexo::vexo(markdown));
    scope->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    QApplication::processEvents();
    const ChatMarkdownTextView *code = markdown->findChild<ChatMarkdownTextView *>();
    ASSERT_NE(code, nullptr);
    const QColor darkKeyword = ChatCodeHighlighter::tokenColor(ChatCodeToken::keyword, vexo::vexo(markdown));
    ASSERT_NE(lightKeyword, darkKeyword);
    EXPECT_EQ(codeColorAt(code, "return"), darkKeyword);
}

namespace {

// The horizontal span of a view's ink (its dark, opaque pixels; the light theme's text is dark),
// in the view's own coordinates.
std::pair<int, int> chatInkSpan(QWidget *view)
{
    const QImage picture = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int first = picture.width();
    int last = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAlpha(p) > 100 && qGray(p) < 150) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

// A reply's blocks stand at the window's start edge whatever language they are in, as the reply's
// actions do: the list's markers at the start of their items, the quote's bar and the table's
// first column there too, and a short paragraph's words at that edge (a Chinese or English line
// in an Arabic window at its right). Code stays at the left in either window.
TEST_F(ChatMarkdownViewFixture, EveryBlockStandsAtTheWindowsStartEdge)
{
    const QString arabic = QStringLiteral("مرحبا بكم");
    const QString english = QStringLiteral("hello there");
    const QString chinese = QStringLiteral("你好，这是一段中文回答。");
    const struct
    {
        const char *name;
        Qt::LayoutDirection window;
        QString listText;
        QString otherText;
    } cases[] = {
        {"Arabic reply in an English window", Qt::LeftToRight, arabic, english},
        {"English reply in an Arabic window", Qt::RightToLeft, english, arabic},
        {"Chinese reply in an Arabic window", Qt::RightToLeft, chinese, chinese},
        {"Arabic reply in an Arabic window", Qt::RightToLeft, arabic, arabic},
        {"English reply in an English window", Qt::LeftToRight, english, english},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool rtl = c.window == Qt::RightToLeft;
        root.setLayoutDirection(c.window);
        show(QStringLiteral("%1\n\n- %2\n- %2\n\n1. %2\n\n> %2\n\n| %2 | 2 |\n|---|---|\n| %2 | 4 |\n\n```\nint x = 1;\n```")
                 .arg(c.otherText, c.listText));
        const QList<ChatMarkdownListItem *> items = markdown->findChildren<ChatMarkdownListItem *>();
        ASSERT_EQ(items.size(), 3);
        for (ChatMarkdownListItem *item : items) {
            ASSERT_FALSE(item->markerText().isEmpty());
            const auto *body = item->findChild<ChatMarkdownTextView *>();
            ASSERT_NE(body, nullptr);
            const int markerX = item->mapTo(&root, item->markerRect().topLeft()).x();
            const int bodyX = body->mapTo(&root, QPoint(0, 0)).x();
            EXPECT_EQ(markerX > bodyX, rtl) << "marker at " << markerX << ", item at " << bodyX;
        }
        auto *quote = markdown->findChild<QWidget *>(QStringLiteral("chat-markdown-quote"));
        ASSERT_NE(quote, nullptr);
        const QMargins inset = quote->layout()->contentsMargins();
        EXPECT_EQ(inset.right() > inset.left(), rtl) << "the quote's bar is on the other side";

        auto *chrome = markdown->findChild<ChatMarkdownTableCells *>(QStringLiteral("chat-markdown-table-chrome"));
        ASSERT_NE(chrome, nullptr);
        const QRect first = chrome->cellRect(1, 0);
        const QRect second = chrome->cellRect(1, 1);
        EXPECT_EQ(first.left() > second.left(), rtl) << "the table's first column";

        // The first paragraph's words stand at the start edge: far from the other edge.
        const QList<ChatMarkdownTextView *> views = markdown->findChildren<ChatMarkdownTextView *>();
        ASSERT_FALSE(views.isEmpty());
        ChatMarkdownTextView *paragraph = views.first();
        ASSERT_EQ(paragraph->plainText(), c.otherText);
        const auto [from, to] = chatInkSpan(paragraph);
        ASSERT_LT(from, to) << "no words drawn";
        const int width = paragraph->width();
        if (rtl)
            EXPECT_GT(to, width - 12) << "the words end at " << to << " of " << width;
        else
            EXPECT_LT(from, 12) << "the words start at " << from;

        auto *code = markdown->findChild<QWidget *>(QStringLiteral("chat-markdown-code"));
        ASSERT_NE(code, nullptr);
        auto *codeText = code->findChild<ChatMarkdownTextView *>();
        ASSERT_NE(codeText, nullptr);
        EXPECT_LT(chatInkSpan(codeText).first, 12) << "code moved off the left edge";
    }
}
