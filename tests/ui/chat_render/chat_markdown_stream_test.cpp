/*
 * Feeds a ChatMarkdown view growing prefixes of a reply and checks that its blocks stay equal to
 * those of the same text parsed in one go, while little is parsed again per chunk. The expected
 * blocks come from calling the prepare and parse functions directly, so the view's incremental
 * path is held against a separate full parse. The reused and rebuilt counts, together with widget
 * pointers, show which blocks survived a chunk. Each setData call passes the whole text so far,
 * not just the new piece.
 */
#include "services/chat/render/chat_markdown_document.h"
#include "services/chat/render/chat_markdown_prepare.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// A reply view in a themed window, fed the way a streaming reply feeds it.
class ChatMarkdownStreamFixture : public ::testing::Test
{
protected:
    ChatMarkdownStreamFixture()
    {
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(&root);
        markdown = new ChatMarkdown(&root);
        layout->addWidget(markdown);
        root.resize(640, 900);
    }

    // The blocks of text parsed whole, as a view that is given it at once shows them.
    static std::vector<ChatMarkdownBlock> wholeBlocks(const QString &text, bool softLineBreaks)
    {
        // The source is prepared before it is parsed, and softLineBreaks has to match the view's
        // setting or the two block lists are not comparable.
        return parseChatMarkdownDocument(prepareChatMarkdownSource(text, softLineBreaks));
    }

    // Parent of the theme scope, the layout and the view, which are deleted with it; markdown is
    // therefore a plain pointer that nobody deletes.
    QWidget root;
    ChatMarkdown *markdown = nullptr;
};

struct StreamedReply
{
    const char *name;
    const char *text;
    // Left out by the samples that keep single line ends as they are; only the "soft line breaks"
    // sample turns it on.
    bool softLineBreaks = false;
};

// Replies whose earlier blocks change, or seem to, as more text arrives.
const StreamedReply kStreamedReplies[] = {
    {"list continued after a blank line", "intro\n\n- one\n- two\n\n- three, now loose\n  still three\n\nafter\n"},
    {"ordered list with a lazy line", "1. first\n2. second\nlazy\n\n3. third\n\n# next\n"},
    {"nested list", "- a\n  - a1\n  - a2\n- b\n\n  b again\n\ntext"},
    {"code fence opened then closed", "before\n\n```cpp\nint a = 1;\n\n- not a list\n# not a heading\n```\n\nafter the fence\n"},
    {"tilde fence never closed", "para\n\n~~~\ncode\n\nmore code"},
    {"table growing rows", "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\nloose row\n\n| c |\n|---|\n| 5 |\n"},
    {"table split off a paragraph", "# t\n\nintro line\n| a | b |\n|---|---|\n| 1 | 2 |\n\nend"},
    {"paragraph turning into headings", "intro\n\nTitle\n===\n\nSub\n---\nbody\n\n---\n\nlast"},
    {"reference definition after its use", "see [the docs][d] here\n\nmore text\n\n[d]: https://example.com/d\n\nend [d]"},
    {"formulas across lines and chunks", "inline \\(a+b\\) text\n\n$$\\sum_{k=1}^{n} k$$\n\n\\[x\n= y\\]\n\ncode `$$not$$` end"},
    {"code span swallowing a formula", "`start\n$$x$$ inside` done\n\n`open\n\n$$y$$\n\nclose`"},
    {"quote with lazy continuation", "> quoted\nlazy line\n\n> again\n> - item\n\nplain"},
    {"indented code across blank lines", "para\n\n    code one\n\n\n    code two\n\ntext"},
    {"comment opened then closed", "a\n\n<!-- hidden\n\nstill hidden -->\n\nb <!-- x --> c\n"},
    {"html block", "<div>\nraw\n</div>\n\nafter <b>bold</b> and <br> end"},
    {"line ends of every kind", "one\r\ntwo\r\n\r\n# three\rfour\n\n- five\r\n"},
    {"lines that become list items and rules", "- a\n\n-\n\n--\n\n---\n\n* b\n\n***\n\n1\n\n1.\n"},
    {"task list", "- [ ] open\n- [x] done\n\n[ ] not a task"},
    {"soft line breaks", "line one\nline two\n\n- item\ntext\n\n| a |\n|---|\n| 1 |\nend", true},
    {"source icons", "fact<source-icon id=\"1\" title=\"a b\"/> and more\n\nnext<source-icon id=\"2\"/>"},
};

TEST_F(ChatMarkdownStreamFixture, StreamedRepliesShowTheBlocksOfTheWholeText)
{
    for (const StreamedReply &reply : kStreamedReplies) {
        const QString text = QString::fromUtf8(reply.text);
        // The view is shared by all samples, so the setting is made anew for each one, before any
        // of its text arrives.
        markdown->setSoftLineBreaks(reply.softLineBreaks);
        // Chunks of several sizes, so every pair of states a stream passes through is tried.
        for (const qsizetype chunk : {1, 2, 3, 5, 8, 40}) {
            // Emptied so that each chunk size streams from nothing instead of starting as a
            // cut-down version of the full text left by the previous size.
            markdown->setData(QString());
            // The end may run past the text and is clamped below: 10 characters in chunks of 8
            // show 8, then 10. The loop leaves only after the full text has been shown and
            // compared.
            for (qsizetype end = chunk;; end += chunk) {
                const QString shown = text.left(std::min(end, text.size()));
                markdown->setData(shown);
                // Compared after every chunk, not just at the end, so a wrong state that later
                // text would repair still fails. Chunks of 1 pass through every prefix, including
                // one that splits a "\r\n" pair.
                ASSERT_EQ(markdown->blocks(), wholeBlocks(shown, reply.softLineBreaks))
                    << reply.name << ", chunks of " << chunk << ", after " << shown.size() << " characters";
                if (end >= text.size())
                    break;
            }
        }
        // The last streamed state is also held against a view given the text in its constructor.
        // It is a child of root but lives on the stack, so it goes before root does.
        ChatMarkdown whole(text, reply.softLineBreaks, &root);
        EXPECT_EQ(markdown->blocks(), whole.blocks()) << reply.name;
    }
}

TEST_F(ChatMarkdownStreamFixture, FinishedBlocksKeepTheirWidgetsAndAreNotParsedAgain)
{
    // Five blocks, a heading, a paragraph, a list, a table and a code fence, with a blank line at
    // the end so that text added later starts a block of its own.
    const QString finished = QStringLiteral("# Title\n\nA paragraph with a [link](https://example.com).\n\n"
                                            "- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                            "```cpp\nint main() {}\n```\n\n");
    markdown->setData(finished + QStringLiteral("the growing paragraph\nstill growing"));
    ASSERT_EQ(markdown->blocks().size(), 6u);
    std::vector<QWidget *> widgets;
    for (size_t i = 0; i < 6; ++i)
        widgets.push_back(markdown->blockWidget(i));

    markdown->setData(finished + QStringLiteral("the growing paragraph\nstill growing\n\nand a new one"));
    ASSERT_EQ(markdown->blocks().size(), 7u);
    // Five and not six: the sixth block had no blank line after it, so more text could still have
    // changed it.
    EXPECT_EQ(markdown->lastReusedBlockCount(), 5u);
    // The paragraph that was still open was parsed again, came out the same, and kept its widget too.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(markdown->blockWidget(i), widgets[i]) << i;
    auto *added = qobject_cast<ChatMarkdownTextView *>(markdown->blockWidget(6));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->plainText(), QStringLiteral("and a new one"));
    // Two blocks were parsed but one widget was built, because the reparsed paragraph equalled the
    // one already shown.
    EXPECT_EQ(markdown->lastRebuiltBlockCount(), 1);
}

TEST_F(ChatMarkdownStreamFixture, ALongReplyParsesOnlyItsLastBlockPerChunk)
{
    QString reply;
    // Each round adds a heading, a paragraph and a list, 180 blocks in all. The single arg fills
    // both %1 places, the part number and the formula's index.
    for (int i = 0; i < 60; ++i)
        reply += QStringLiteral("## Part %1\n\nSome text with **bold** and \\(x_%1\\).\n\n- a\n- b\n\n").arg(i);
    markdown->setData(reply);
    const size_t blocks = markdown->blocks().size();
    markdown->setData(reply + QStringLiteral("tail"));
    // The unindented "tail" after the blank line is a paragraph of its own, not part of the last
    // list, so the count grows by exactly one.
    ASSERT_EQ(markdown->blocks().size(), blocks + 1);
    // Only the last list (open until the new paragraph closed it) and the new paragraph were parsed.
    EXPECT_EQ(markdown->lastReusedBlockCount(), blocks - 1);
    EXPECT_EQ(markdown->lastRebuiltBlockCount(), 1);
}

TEST_F(ChatMarkdownStreamFixture, TextThatIsNotAContinuationIsParsedWhole)
{
    markdown->setData(QStringLiteral("# Title\n\nfirst\n\nsecond"));
    struct Change
    {
        const char *name;
        const char *text;
    };
    for (const Change &change : {Change{"an earlier block edited", "# Other\n\nfirst\n\nsecond"},
                                 Change{"text taken away", "# Title\n\nfir"},
                                 Change{"a regenerated reply", "Completely new.\n\n# Title"}}) {
        const QString text = QString::fromUtf8(change.text);
        markdown->setData(text);
        // Nothing may be reused, even where blocks match: the first change edits only the heading,
        // and the equal "first" and "second" after it are still parsed again.
        EXPECT_EQ(markdown->lastReusedBlockCount(), 0u) << change.name;
        EXPECT_EQ(markdown->blocks(), wholeBlocks(text, false)) << change.name;
    }
}

} // namespace
