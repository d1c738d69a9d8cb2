#include "services/meeting/meeting_server_markdown.h"
#include "services/meeting/meeting_server_markdown_blocks.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

struct BlocksCase
{
    const char *name;
    const char *markdown;
    QStringList htmlHas; // one fragment per block, in order
    QStringList htmlLacks; // in no block
    int sourceBlock = -1;
    const char *source = ""; // that block's source lines
};

QString joinedHtml(const QList<MeetingServerMarkdownBlock> &blocks)
{
    QString html;
    for (const MeetingServerMarkdownBlock &block : blocks)
        html += block.html;
    return html;
}

} // namespace

// A note is cut at its top-level blocks, each made safe as the whole text is: raw HTML takes no
// block, pictures are their alternative text, unsafe link targets go, and reference links resolve
// across blocks.
TEST(MeetingServerMarkdownBlocks, ANoteIsCutAtItsTopLevelBlocksAndStaysSafe)
{
    const BlocksCase cases[] = {
        { "heading, paragraph, list", "# Plan\n\nFirst line\nsecond line\n\n- a\n- b\n",
          { "<h1>Plan</h1>", "<p>First line\nsecond line</p>", "<li>a</li>" }, {}, 1, "First line\nsecond line" },
        { "a reference defined later", "See [the plan][p].\n\n[p]: https://x.test/plan\n",
          { "href=\"https://x.test/plan\"" }, {} },
        { "raw HTML takes no block", "<div>hidden</div>\n\nText\n", { "<p>Text</p>" }, { "hidden", "<div" } },
        { "a picture is its text", "![chart of sales](https://x.test/c.png)\n", { "chart of sales" }, { "<img", "c.png" } },
        { "an unsafe target goes", "[go](javascript:alert(1))\n\n[mail](mailto:a@x.test)\n",
          { "<a href=\"\">go</a>", "mailto:a@x.test" }, { "javascript" } },
        { "a table is one block", "| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter\n", { "<table>", "<p>After</p>" }, {}, 0,
          "| a | b |\n|---|---|\n| 1 | 2 |" },
        { "a fenced block keeps its blank lines", "```\none\n\ntwo\n```\n\nEnd\n", { "one\n\ntwo", "<p>End</p>" }, {}, 0,
          "```\none\n\ntwo\n```" },
    };
    for (const BlocksCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MeetingServerMarkdownBlock> blocks = meetingServerMarkdownBlocks(QString::fromUtf8(c.markdown));
        ASSERT_EQ(blocks.size(), c.htmlHas.size());
        for (qsizetype i = 0; i < blocks.size(); ++i)
            EXPECT_TRUE(blocks.at(i).html.contains(c.htmlHas.at(i))) << blocks.at(i).html.toStdString();
        for (const QString &lacking : c.htmlLacks)
            EXPECT_FALSE(joinedHtml(blocks).contains(lacking)) << lacking.toStdString();
        if (c.sourceBlock >= 0) {
            EXPECT_EQ(blocks.at(c.sourceBlock).source, QString::fromUtf8(c.source));
        }
    }
}

// Cut or whole, a note reads the same: the blocks' HTML in order is the whole text's HTML.
TEST(MeetingServerMarkdownBlocks, TheBlocksTogetherAreTheWholeNote)
{
    const QString markdown = QStringLiteral("## 客户需求\n\n客户确认了**预算：**下周上线。\n\n1. 报价\n2. 演示\n\n> 引用\n\n"
                                            "| 项目 | 负责人 |\n|---|---|\n| 报价 | Daniel |\n\n---\n\n- [x] 完成\n");
    const QList<MeetingServerMarkdownBlock> blocks = meetingServerMarkdownBlocks(markdown);
    EXPECT_EQ(blocks.size(), 7);
    EXPECT_EQ(joinedHtml(blocks), meetingServerMarkdownHtml(markdown));
}

// A long list is cut into pieces that keep counting where the piece before stopped, each item in
// exactly one piece and in order.
TEST(MeetingServerMarkdownBlocks, ALongListIsCutIntoPiecesThatKeepItsNumbering)
{
    const int items = 2 * kMeetingServerMarkdownPieceSize + 7;
    QString markdown = QStringLiteral("Before\n\n");
    for (int i = 1; i <= items; ++i)
        markdown += QStringLiteral("%1. item %1\n").arg(i);
    markdown += QStringLiteral("\nAfter\n");
    const QList<MeetingServerMarkdownBlock> blocks = meetingServerMarkdownBlocks(markdown);
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_FALSE(blocks.at(1).continues);
    EXPECT_TRUE(blocks.at(2).continues);
    EXPECT_TRUE(blocks.at(3).continues);
    EXPECT_FALSE(blocks.at(4).continues);
    EXPECT_TRUE(blocks.at(1).html.startsWith(QStringLiteral("<ol>"))) << blocks.at(1).html.left(40).toStdString();
    EXPECT_TRUE(blocks.at(2).html.startsWith(QStringLiteral("<ol start=\"%1\">").arg(kMeetingServerMarkdownPieceSize + 1)))
        << blocks.at(2).html.left(40).toStdString();
    EXPECT_EQ(blocks.at(3).html.count(QStringLiteral("<li>")), 7);
    EXPECT_EQ(blocks.at(3).source.split('\n').first(), QStringLiteral("%1. item %1").arg(2 * kMeetingServerMarkdownPieceSize + 1));
    QString all;
    for (int i = 1; i < 4; ++i)
        all += blocks.at(i).html;
    QStringList seen;
    for (qsizetype at = all.indexOf(QStringLiteral("<li>item ")); at >= 0; at = all.indexOf(QStringLiteral("<li>item "), at + 1))
        seen << all.mid(at + 9, all.indexOf(QLatin1Char('<'), at + 9) - at - 9);
    QStringList expected;
    for (int i = 1; i <= items; ++i)
        expected << QString::number(i);
    EXPECT_EQ(seen, expected);
    // A list a piece can hold stays whole.
    EXPECT_EQ(meetingServerMarkdownBlocks(QStringLiteral("- a\n- b\n")).size(), 1);
}

// A long table is cut into tables of its rows; only the first has the header, and every piece
// takes the same column shares, so the columns line up.
TEST(MeetingServerMarkdownBlocks, ALongTableIsCutIntoPiecesThatShareTheirColumns)
{
    const int rows = kMeetingServerMarkdownTablePieceRows + 3;
    QString markdown = QStringLiteral("| # | a rather long heading |\n|---|---|\n");
    for (int i = 1; i <= rows; ++i)
        markdown += QStringLiteral("| %1 | cell %1 |\n").arg(i);
    const QList<MeetingServerMarkdownBlock> blocks = meetingServerMarkdownBlocks(markdown);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_FALSE(blocks.at(0).continues);
    EXPECT_TRUE(blocks.at(1).continues);
    EXPECT_TRUE(blocks.at(0).html.contains(QStringLiteral("<th>a rather long heading</th>")));
    EXPECT_FALSE(blocks.at(1).html.contains(QStringLiteral("<th")));
    for (const MeetingServerMarkdownBlock &block : blocks) {
        EXPECT_TRUE(block.html.startsWith(QStringLiteral("<table>"))) << block.html.left(30).toStdString();
        EXPECT_TRUE(block.html.trimmed().endsWith(QStringLiteral("</table>")));
    }
    EXPECT_EQ(blocks.at(0).html.count(QStringLiteral("<tr>")), kMeetingServerMarkdownTablePieceRows + 1);
    EXPECT_EQ(blocks.at(1).html.count(QStringLiteral("<tr>")), 3);
    EXPECT_TRUE(blocks.at(1).html.contains(QStringLiteral("cell %1<").arg(rows)));
    EXPECT_EQ(blocks.at(1).source.split('\n').size(), 3);
    ASSERT_EQ(blocks.at(0).columnShares.size(), 2);
    EXPECT_EQ(blocks.at(0).columnShares, blocks.at(1).columnShares);
    EXPECT_GT(blocks.at(0).columnShares.at(1), blocks.at(0).columnShares.at(0));
    EXPECT_NEAR(blocks.at(0).columnShares.at(0) + blocks.at(0).columnShares.at(1), 1.0, 1e-9);
}
