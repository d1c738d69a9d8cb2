#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_table_cells.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

using namespace vexo;

namespace {

// A reply's text in a shown window, as the chat list holds it.
struct ShownMarkdown
{
    ShownMarkdown()
    {
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        markdown = new ChatMarkdown(&root);
        layout->addWidget(markdown);
        layout->addStretch();
        root.resize(640, 900);
        root.show();
    }

    void show(const QString &text)
    {
        markdown->setData(text);
        QApplication::processEvents();
        root.layout()->activate();
        QApplication::processEvents();
    }

    [[nodiscard]] QImage drawn() const { return markdown->grab().toImage(); }

    QWidget root;
    ChatMarkdown *markdown = nullptr;
};

std::vector<QWidget *> childrenNamed(QWidget *widget, const QString &name)
{
    std::vector<QWidget *> found;
    for (QWidget *child : widget->findChildren<QWidget *>(name))
        found.push_back(child);
    return found;
}

struct GrowCase
{
    const char *name;
    const char *before;
    const char *after;
    bool inPlace;
    // Children of the block's widget (by object name) that were finished before the chunk and
    // must be the same widgets after it; empty when none is named.
    const char *keptPart = "";
};

class ChatMarkdownGrow : public ::testing::TestWithParam<GrowCase>
{
};

// A chunk that grows the last block brings that block's widget up to date instead of building a
// new one, wherever the new text is of the same kind; either way the reply shows exactly what a
// reply built from the whole text shows, and finished rows of a list or table keep their widgets.
TEST_P(ChatMarkdownGrow, AChunkThatGrowsTheLastBlockShowsWhatTheWholeTextShows)
{
    const GrowCase &c = GetParam();
    const QString lead = QStringLiteral("A finished paragraph.\n\n");
    ShownMarkdown streamed;
    streamed.show(lead + QString::fromUtf8(c.before));
    const size_t count = streamed.markdown->blocks().size();
    ASSERT_EQ(count, 2u) << c.name;
    QWidget *finished = streamed.markdown->blockWidget(0);
    const QPointer<QWidget> growing = streamed.markdown->blockWidget(1);
    ASSERT_NE(growing, nullptr) << c.name;
    std::vector<QWidget *> partsBefore;
    if (*c.keptPart)
        partsBefore = childrenNamed(growing, QString::fromUtf8(c.keptPart));

    streamed.show(lead + QString::fromUtf8(c.after));
    ASSERT_EQ(streamed.markdown->blocks().size(), 2u) << c.name;
    EXPECT_EQ(streamed.markdown->blockWidget(0), finished) << c.name;
    if (c.inPlace) {
        ASSERT_TRUE(growing && streamed.markdown->blockWidget(1) == growing) << c.name << ": the growing block was built again";
        EXPECT_EQ(streamed.markdown->lastRebuiltBlockCount(), 0) << c.name;
        EXPECT_EQ(streamed.markdown->lastUpdatedBlockCount(), 1) << c.name;
        if (*c.keptPart) {
            const std::vector<QWidget *> partsAfter = childrenNamed(growing, QString::fromUtf8(c.keptPart));
            ASSERT_FALSE(partsBefore.empty()) << c.name;
            ASSERT_GE(partsAfter.size(), partsBefore.size()) << c.name;
            EXPECT_EQ(partsAfter.front(), partsBefore.front()) << c.name << ": a finished row was built again";
        }
    } else {
        EXPECT_EQ(streamed.markdown->lastUpdatedBlockCount(), 0) << c.name;
        EXPECT_EQ(streamed.markdown->lastRebuiltBlockCount(), 1) << c.name;
    }

    ShownMarkdown whole;
    whole.show(lead + QString::fromUtf8(c.after));
    ASSERT_EQ(whole.markdown->blocks(), streamed.markdown->blocks()) << c.name;
    EXPECT_EQ(streamed.markdown->height(), whole.markdown->height()) << c.name;
    EXPECT_EQ(streamed.markdown->blockWidget(1)->geometry(), whole.markdown->blockWidget(1)->geometry()) << c.name;
    EXPECT_TRUE(streamed.drawn() == whole.drawn()) << c.name << ": the reply does not show what the whole text shows";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ChatMarkdownGrow,
    ::testing::Values(
        GrowCase{"paragraph", "The reply begins", "The reply begins and **goes on** with `code` over more than one line of "
                                                  "text at this width, so that it wraps.", true},
        GrowCase{"heading", "## Rel", "## Release plan", true},
        GrowCase{"code", "```cpp\nint a = 1;\n", "```cpp\nint a = 1;\nint b = 2;\nreturn a + b;\n", true},
        GrowCase{"list item grows", "- one\n- tw", "- one\n- two and a longer second item", true, "chat-markdown-list-item"},
        GrowCase{"list item added", "1. one\n2. two", "1. one\n2. two\n3. three", true, "chat-markdown-list-item"},
        GrowCase{"table row grows", "| name | value |\n|---|---|\n| a | 1", "| name | value |\n|---|---|\n| a | 100 |\n| b",
                 true, "chat-markdown-table-chrome"},
        GrowCase{"table rows added", "| name | value |\n|---|---|\n| a | 1 |",
                 "| name | value |\n|---|---|\n| a | 1 |\n| b | 2 |\n| c | 3 |", true, "chat-markdown-table-chrome"},
        GrowCase{"heading of another level", "# Title", "#### Title", false},
        GrowCase{"code of another language", "```c\nint a;\n", "```cpp\nint a;\n", false},
        GrowCase{"paragraph that turns into a table", "| name | value |", "| name | value |\n|---|---|", false},
        GrowCase{"paragraph that gains a formula", "The area is", "The area is \\(a^2\\) here", false},
        // The words take their own direction in the same view: it stands at the window's start edge either way.
        GrowCase{"paragraph that finds its direction", "12 ", "12 مرحبا بكم في الاجتماع", true}),
    [](const ::testing::TestParamInfo<GrowCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// How many times a block drew its text: a paragraph's own, or a table's cells.
int drawsOf(QWidget *block)
{
    if (auto *view = qobject_cast<ChatMarkdownTextView *>(block))
        return view->drawCount();
    auto *cells = block ? block->findChild<ChatMarkdownTableCells *>() : nullptr;
    return cells ? cells->drawCount() : -1;
}

// The text view a block shows its words in: the block itself (a paragraph) or its first one (a
// heading's box).
ChatMarkdownTextView *textViewOf(QWidget *block)
{
    if (auto *view = qobject_cast<ChatMarkdownTextView *>(block))
        return view;
    return block ? block->findChild<ChatMarkdownTextView *>() : nullptr;
}

// While a reply streams, each chunk lays out only the text of the block it grows, once, at the
// width it is shown at; a block a chunk starts is laid out once too; finished blocks keep theirs.
TEST(ChatMarkdownLayouts, AChunkLaysOutTheTextItGrowsOnceAndNoOther)
{
    const QString lead = QStringLiteral("A finished paragraph that is long enough to wrap at the width of this window, "
                                        "so that its height depends on that width.\n\n## A finished heading\n\n");
    const QString growing = QStringLiteral("The growing paragraph takes one word after another, and then some more words, "
                                           "until it wraps onto a second line and a third");
    ShownMarkdown shown;
    shown.show(lead + growing.left(20));
    shown.root.repaint();
    ASSERT_EQ(shown.markdown->blocks().size(), size_t(3));
    const auto counts = [&] {
        std::vector<int> out;
        for (size_t i = 0; i < shown.markdown->blocks().size(); ++i) {
            const ChatMarkdownTextView *view = textViewOf(shown.markdown->blockWidget(i));
            out.push_back(view ? view->layoutCount() : -1);
        }
        return out;
    };
    for (qsizetype end = 40; end <= growing.size(); end += 20) {
        const std::vector<int> before = counts();
        shown.show(lead + growing.left(end));
        shown.root.repaint();
        const std::vector<int> after = counts();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[0], before[0]) << "the finished paragraph was laid out again at " << end;
        EXPECT_EQ(after[1], before[1]) << "the finished heading was laid out again at " << end;
        EXPECT_EQ(after[2], before[2] + 1) << "the growing paragraph at " << end;
    }

    // Chunks that start a paragraph and then a heading: the new block's text is laid out once.
    for (const QString &next : {QStringLiteral("\n\nA new paragraph starts"), QStringLiteral("\n\nA new paragraph starts\n\n## A new heading")}) {
        const std::vector<int> before = counts();
        shown.show(lead + growing + next);
        shown.root.repaint();
        const std::vector<int> after = counts();
        ASSERT_EQ(after.size(), before.size() + 1);
        for (size_t i = 0; i + 1 < before.size(); ++i)
            EXPECT_EQ(after[i], before[i]) << "finished block " << i;
        EXPECT_EQ(after.back(), 1) << "the block the chunk started";
    }

    // The heights still follow the width the blocks are shown at.
    shown.root.resize(360, 900);
    QApplication::processEvents();
    shown.root.layout()->activate();
    QApplication::processEvents();
    for (size_t i = 0; i < shown.markdown->blocks().size(); ++i) {
        QWidget *block = shown.markdown->blockWidget(i);
        EXPECT_EQ(block->height(), block->heightForWidth(block->width())) << "block " << i;
    }
    ShownMarkdown whole;
    whole.root.resize(360, 900);
    whole.show(lead + growing + QStringLiteral("\n\nA new paragraph starts\n\n## A new heading"));
    EXPECT_EQ(shown.markdown->height(), whole.markdown->height());
    EXPECT_TRUE(shown.drawn() == whole.drawn());
}

// Every block on screen is painted with each chunk while a reply streams; the finished ones show
// the drawing they kept (paragraphs and tables alike), so only the growing block draws its text
// again.
TEST(ChatMarkdownDrawing, AChunkDrawsOnlyTheTextOfTheBlockItGrows)
{
    QString reply;
    for (int i = 0; i < 12; ++i) {
        reply += QStringLiteral("Paragraph %1 of the reply, with **bold** words.\n\n").arg(i);
        if (i % 5 == 2)
            reply += QStringLiteral("| name | value |\n|---|---|\n| row %1 | %1 |\n\n").arg(i);
    }
    ShownMarkdown shown;
    shown.show(reply + QStringLiteral("The last one"));
    shown.root.repaint();
    const size_t blocks = shown.markdown->blocks().size();
    std::vector<int> drawsBefore;
    int tables = 0;
    for (size_t i = 0; i < blocks; ++i) {
        QWidget *block = shown.markdown->blockWidget(i);
        ASSERT_GT(drawsOf(block), 0) << i;
        tables += qobject_cast<ChatMarkdownTextView *>(block) ? 0 : 1;
        drawsBefore.push_back(drawsOf(block));
    }
    ASSERT_EQ(tables, 2);

    shown.show(reply + QStringLiteral("The last one grows"));
    shown.root.repaint();
    for (size_t i = 0; i + 1 < blocks; ++i)
        EXPECT_EQ(drawsOf(shown.markdown->blockWidget(i)), drawsBefore[i]) << "finished block " << i << " drew its text again";
    EXPECT_GT(drawsOf(shown.markdown->blockWidget(blocks - 1)), drawsBefore.back());

    // What a finished block shows is still its own text.
    ShownMarkdown whole;
    whole.show(reply + QStringLiteral("The last one grows"));
    EXPECT_TRUE(shown.drawn() == whole.drawn());
}

} // namespace
