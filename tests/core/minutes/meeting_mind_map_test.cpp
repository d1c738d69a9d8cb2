/*
 * Checks the path from meeting notes in Markdown to a mind map picture: text is parsed into a tree
 * of labels, labels are stripped of decoration, the tree is laid out as boxes, and a bitmap size
 * is chosen for the result. The parser runs over a table of cases, each comparing a whole tree.
 * The layout tests skip the parser and build their trees by hand, measuring text with a fixed-size
 * fake, so that coordinates follow from simple sums and no font is involved.
 */
#include "services/minutes/meeting_mind_map.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

MeetingMindMapNode mindMapLeaf(const char *label)
{
    return { QString::fromUtf8(label), {} };
}

// Takes the children by value and moves them on, so calls can be nested and an expected tree reads
// in the same shape as the Markdown it stands for.
MeetingMindMapNode mindMapBranch(const char *label, QList<MeetingMindMapNode> children)
{
    return { QString::fromUtf8(label), std::move(children) };
}

struct MindMapParseCase
{
    const char *name;
    const char *markdown;
    MeetingMindMapNode expected;
};

// The first node becomes the root whatever its level, and later nodes at the top level go under
// it. In "- R\n- A\n\t- deeper" the second item is therefore a child of R, and the tab, worth two
// spaces, puts the third one level below A. Three spaces give the same depth as two. The names end
// up as test names, so they must still differ once punctuation is replaced.
const MindMapParseCase mindMapParseCases[] = {
    { "headings", "# Meeting\n## Topic A\n### Point\n## Topic B",
        mindMapBranch("Meeting", { mindMapBranch("Topic A", { mindMapLeaf("Point") }), mindMapLeaf("Topic B") }) },
    { "indented items", "- Root\n  - Child\n    - Grandchild\n- Second",
        mindMapBranch("Root", { mindMapBranch("Child", { mindMapLeaf("Grandchild") }), mindMapLeaf("Second") }) },
    { "an unindented item after a level-2 heading sits beside it", "# R\n## B\n- x",
        mindMapBranch("R", { mindMapLeaf("B"), mindMapLeaf("x") }) },
    { "a tab counts as two spaces", "- R\n- A\n\t- deeper", mindMapBranch("R", { mindMapBranch("A", { mindMapLeaf("deeper") }) }) },
    { "three spaces are level 2 as well", "- R\n- A\n   - deeper", mindMapBranch("R", { mindMapBranch("A", { mindMapLeaf("deeper") }) }) },
    { "prose extends the node above", "# R\n## A\nmore about A\n and more", mindMapBranch("R", { mindMapLeaf("A\nmore about A\nand more") }) },
    { "prose before any node is the root", "Intro\n- a\n- b", mindMapBranch("Intro", { mindMapLeaf("a"), mindMapLeaf("b") }) },
    { "a hash without a space is prose", "#Tag\n- a", mindMapBranch("#Tag", { mindMapLeaf("a") }) },
    { "closing hashes go", "## Title ##\n- a", mindMapBranch("Title", { mindMapLeaf("a") }) },
    { "numbered items are prose of the node above", "- R\n1. first", mindMapLeaf("R\n1. first") },
    { "decoration-only items are skipped", "- R\n- **\n- a", mindMapBranch("R", { mindMapLeaf("a") }) },
    { "the root's own level plays no part", "### R\n# A\n- b", mindMapBranch("R", { mindMapLeaf("A"), mindMapLeaf("b") }) },
};

class MindMapParse : public ::testing::TestWithParam<MindMapParseCase>
{
};

} // namespace

TEST_P(MindMapParse, BuildsTheTree)
{
    const auto tree = parseMeetingMindMap(QString::fromUtf8(GetParam().markdown));
    // Stops the test here on an empty result, because the next line dereferences the optional.
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(*tree, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MindMapParse, ::testing::ValuesIn(mindMapParseCases),
    [](const auto &info) {
        QString name = QString::fromUtf8(info.param.name);
        // GoogleTest takes only letters, digits and underscores in a parameter name, so "closing
        // hashes go" runs as closing_hashes_go.
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

// Null text, bare whitespace and lines made of decoration alone yield an empty optional instead of
// a tree with an empty root.
TEST(MindMapParseNothing, TextWithoutAUsableLineGivesNothing)
{
    EXPECT_FALSE(parseMeetingMindMap(QString()).has_value());
    EXPECT_FALSE(parseMeetingMindMap(QStringLiteral("  \n\t\n")).has_value());
    EXPECT_FALSE(parseMeetingMindMap(QStringLiteral("***")).has_value());
    // Item and heading markers do not rescue a line: once the decoration is gone no label is left
    // to make a node from.
    EXPECT_FALSE(parseMeetingMindMap(QStringLiteral("- __\n# ~~")).has_value());
}

TEST(MindMapLabel, DecorationGoesAndLinksKeepTheirText)
{
    EXPECT_EQ(cleanMeetingMindMapLabel(QStringLiteral("[Agenda](https://x.test/a) **bold** `code` ~~old~~")),
        QStringLiteral("Agenda bold code old"));
    // The hash in "C#" survives while the underscores and the outer spaces go, so cleaning must
    // not simply delete every Markdown character.
    EXPECT_EQ(cleanMeetingMindMapLabel(QStringLiteral(" C# _notes_ ")), QStringLiteral("C# notes"));
}

namespace {

// Labels measure 10 per character of their longest line, 20 per line.
QSizeF mindMapFakeMeasure(const QString &label, int)
{
    qsizetype longest = 0;
    // Splitting an empty string still gives one empty part, so an empty label measures 0 by 20 and
    // not 0 by 0.
    const QStringList lines = label.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        longest = std::max(longest, line.size());
    return { 10.0 * static_cast<double>(longest), 20.0 * static_cast<double>(lines.size()) };
}

} // namespace

TEST(MindMapLayout, ASingleNodeIsCentredInAMinimumPicture)
{
    const MeetingMindMapLayout layout = layoutMeetingMindMap(mindMapLeaf("abcdefghij"), mindMapFakeMeasure);
    ASSERT_EQ(layout.boxes.size(), 1);
    // 100 of text + 32 padding; 32 margins either side; at least 240 high.
    EXPECT_EQ(layout.size, QSizeF(32 + 132 + 32, 240));
    // The height is one line of 20 plus 24 of padding, and the box is centred in the minimum
    // height, which puts its top at 98.
    EXPECT_EQ(layout.boxes[0].rect, QRectF(32, (240 - 44) / 2.0, 132, 44));
    // Short labels still get the minimum node width.
    EXPECT_EQ(layoutMeetingMindMap(mindMapLeaf("a"), mindMapFakeMeasure).boxes[0].rect.width(), 96);
}

TEST(MindMapLayout, ColumnsFollowTheWidestNodeAndParentsCentreOnTheirChildren)
{
    // root, two children of which the first has two children of its own.
    const MeetingMindMapNode tree = mindMapBranch("root", { mindMapBranch("a-very-long-label", { mindMapLeaf("x"), mindMapLeaf("y") }),
        mindMapLeaf("b") });
    const MeetingMindMapLayout layout = layoutMeetingMindMap(tree, mindMapFakeMeasure);
    ASSERT_EQ(layout.boxes.size(), 5);
    // Depth first, parent before children.
    QStringList order;
    // The order matters beyond this check, since a box names its parent by index into this same
    // list.
    for (const MeetingMindMapBox &box : layout.boxes)
        order.append(box.label);
    EXPECT_EQ(order, QStringList({ "root", "a-very-long-label", "x", "y", "b" }));
    // Both "x" and "y" come after their parent at index 1, while "b" at index 4 goes back to the
    // root at index 0.
    EXPECT_EQ(layout.boxes[2].parent, 1);
    EXPECT_EQ(layout.boxes[4].parent, 0);

    // "root" needs only 40 + 32 = 72, so the minimum of 96 applies; with the margin of 32 and a
    // gap of 64 the column starts at 192.
    const double column1 = 32 + 96 + 64;
    // The 17 characters of the long label make 170 + 32 = 202, and this widest box pushes the next
    // column to 458, even though "b" in the same column is only 96 wide.
    const double column2 = column1 + (170 + 32) + 64;
    EXPECT_EQ(layout.boxes[1].rect.left(), column1);
    EXPECT_EQ(layout.boxes[4].rect.left(), column1);
    EXPECT_EQ(layout.boxes[2].rect.left(), column2);
    EXPECT_EQ(layout.size.width(), column2 + 96 + 32);
    // Leaves are 44 high: a's band is 44 + 20 + 44, the root's band a's band + 20 + 44.
    const double rootBand = 108 + 20 + 44;
    EXPECT_EQ(layout.size.height(), 240); // 172 + 64 is still below the minimum
    // The spare 68 is split above and below, so the tree starts at 34. That gives centres of 120
    // for the root and 88 for its first child, and tops of 34, 98 and 162 for the three leaves.
    const double top = (240 - rootBand) / 2;
    EXPECT_EQ(layout.boxes[0].rect.center().y(), top + rootBand / 2);
    EXPECT_EQ(layout.boxes[1].rect.center().y(), top + 108 / 2.0);
    EXPECT_EQ(layout.boxes[2].rect.top(), top);
    EXPECT_EQ(layout.boxes[3].rect.top(), top + 64);
    EXPECT_EQ(layout.boxes[4].rect.top(), top + 128);
}

TEST(MindMapLayout, ATallLabelWidensItsBand)
{
    // A parent taller than its children's band keeps its own height as the band.
    const MeetingMindMapNode tree = mindMapBranch("root", { mindMapBranch("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", { mindMapLeaf("x") }) });
    const MeetingMindMapLayout layout = layoutMeetingMindMap(tree, mindMapFakeMeasure);
    // Ten lines of 20 plus 24 of padding, far more than the 44 its only child needs.
    EXPECT_EQ(layout.boxes[1].rect.height(), 224);
    // The child is centred in the taller band instead of starting at its top edge.
    EXPECT_EQ(layout.boxes[2].rect.center().y(), layout.boxes[1].rect.center().y());
    // The margins of 32 above and below bring the height to 288, past the minimum of 240, so the
    // content decides here.
    EXPECT_EQ(layout.size.height(), 224 + 64);
}

TEST(MindMapRaster, TwoPixelsPerPointUntilTheCapThenSmaller)
{
    // The half point is deliberate input: 300.5 doubled is exactly 601 pixels, so nothing may be
    // rounded away before scaling.
    const MeetingMindMapRaster small = meetingMindMapRaster(QSizeF(300.5, 240));
    EXPECT_EQ(small.scale, 2);
    EXPECT_EQ(small.bitmap, QSize(601, 480));

    struct RasterCapCase
    {
        QSizeF logical;
    };
    // A tall, a square and a wide picture, each of which has to meet the limit on both sides and
    // the limit on the pixel count together.
    for (const RasterCapCase c : { RasterCapCase { { 600, 50000 } }, RasterCapCase { { 3000, 3000 } }, RasterCapCase { { 200000, 300 } } }) {
        const MeetingMindMapRaster raster = meetingMindMapRaster(c.logical);
        EXPECT_LT(raster.scale, 2) << c.logical.width();
        EXPECT_LE(raster.bitmap.width(), meetingMindMapMaxBitmapSide);
        EXPECT_LE(raster.bitmap.height(), meetingMindMapMaxBitmapSide);
        // One factor is widened first, since the product of two int sides could overflow before
        // the comparison.
        EXPECT_LE(static_cast<qint64>(raster.bitmap.width()) * raster.bitmap.height(), meetingMindMapMaxBitmapPixels);
        // Scaled down, not cropped: the aspect ratio stays.
        EXPECT_NEAR(raster.bitmap.width() / c.logical.width(), raster.bitmap.height() / c.logical.height(), 0.01);
    }
}
