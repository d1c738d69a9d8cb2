/*
 * Turns a Markdown outline into a tree, gives each node a rectangle in a left-to-right drawing,
 * and picks a bitmap size that stays under the caps. Parsing grows a flat list of nodes linked by
 * index and copies it into the recursive value type only at the end. Layout flattens that tree
 * again, parents before children, and then depends on the order of its passes: box sizes, column
 * positions, subtree heights from the leaves up, and box positions from the root down.
 */
#include "services/minutes/meeting_mind_map.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo {

namespace {

// The tree while it is read: nodes in an arena, children by index.
struct MindMapDraftNode
{
    QString label;
    std::vector<int> children;
};

// The recursion ends because a parsed node is only ever linked to nodes appended after it, so the
// indices cannot form a cycle.
MeetingMindMapNode freezeMindMapNode(const std::vector<MindMapDraftNode> &nodes, int index)
{
    MeetingMindMapNode node;
    node.label = nodes[static_cast<size_t>(index)].label;
    for (const int child : nodes[static_cast<size_t>(index)].children)
        node.children.append(freezeMindMapNode(nodes, child));
    return node;
}

// subtreeHeight stays 0 until measureMindMapSubtree has run; placing reads it, so measuring must
// come first.
struct MindMapLayoutDraft
{
    int depth = 0;
    QString label;
    QSizeF size;
    double subtreeHeight = 0;
    std::vector<int> children;
};

constexpr double mindMapNodeGap = 20;
constexpr double mindMapColumnGap = 64;
constexpr double mindMapMargin = 32;

int addMindMapDraft(std::vector<MindMapLayoutDraft> &drafts, const MeetingMindMapNode &node, int depth,
    const MeetingMindMapMeasure &measure)
{
    const QSizeF text = measure(node.label, depth);
    const int index = static_cast<int>(drafts.size());
    // The box is the text plus 32 in width and 24 in height, but at least 96 wide: a 50 by 16 text
    // gives a 96 by 40 box.
    drafts.push_back({ depth, node.label, QSizeF(std::max(96.0, text.width() + 32), text.height() + 24), 0, {} });
    for (const MeetingMindMapNode &child : node.children) {
        // The recursive call can grow the vector and move its elements, so the parent is looked up
        // again by index afterwards instead of being held by reference.
        const int childIndex = addMindMapDraft(drafts, child, depth + 1, measure);
        drafts[static_cast<size_t>(index)].children.push_back(childIndex);
    }
    return index;
}

// Height of the children stacked with gaps between them: three children of 40 take 3 * 40 + 2 * 20
// = 160. Call it only for a node with children, since the unsigned size minus one wraps on an
// empty list.
double childrenBandHeight(const std::vector<MindMapLayoutDraft> &drafts, const MindMapLayoutDraft &node)
{
    double sum = 0;
    for (const int child : node.children)
        sum += drafts[static_cast<size_t>(child)].subtreeHeight;
    return sum + mindMapNodeGap * static_cast<double>(node.children.size() - 1);
}

// Children are measured first because a parent's height is built from theirs. The vector does not
// grow here, so references into it stay valid across the recursion.
void measureMindMapSubtree(std::vector<MindMapLayoutDraft> &drafts, int index)
{
    MindMapLayoutDraft &node = drafts[static_cast<size_t>(index)];
    for (const int child : node.children)
        measureMindMapSubtree(drafts, child);
    MindMapLayoutDraft &self = drafts[static_cast<size_t>(index)];
    // The taller of box and band wins: a 40 high box with two 40 high leaves gets 100.
    self.subtreeHeight = self.children.empty() ? self.size.height() : std::max(self.size.height(), childrenBandHeight(drafts, self));
}

// top is the upper edge of the band reserved for the whole subtree, not of the node's own box.
void placeMindMapSubtree(const std::vector<MindMapLayoutDraft> &drafts, const std::vector<double> &columns, int index, int parent,
    double top, MeetingMindMapLayout &layout)
{
    const MindMapLayoutDraft &node = drafts[static_cast<size_t>(index)];
    MeetingMindMapBox box;
    box.depth = node.depth;
    box.parent = parent;
    box.label = node.label;
    // With a band of 100 and a box of 40, the box starts 30 below top.
    box.rect = QRectF(columns[static_cast<size_t>(node.depth)], top + (node.subtreeHeight - node.size.height()) / 2,
        node.size.width(), node.size.height());
    // Taken before the append, so it is this box's own index, which the children receive as their
    // parent.
    const int boxIndex = static_cast<int>(layout.boxes.size());
    layout.boxes.append(box);
    if (node.children.empty())
        return;
    // A box taller than its children's band leaves room around them: a 120 high box over a band of
    // 100 starts the children 10 lower.
    double childTop = top + (node.subtreeHeight - childrenBandHeight(drafts, node)) / 2;
    for (const int child : node.children) {
        placeMindMapSubtree(drafts, columns, child, boxIndex, childTop, layout);
        childTop += drafts[static_cast<size_t>(child)].subtreeHeight + mindMapNodeGap;
    }
}

} // namespace

QString cleanMeetingMindMapLabel(const QString &text)
{
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))"));
    // These characters go wherever they stand, also inside words: snake_case becomes snakecase.
    static const QRegularExpression marks(QStringLiteral("[*_`~]"));
    QString cleaned = text;
    cleaned.replace(link, QStringLiteral("\\1"));
    cleaned.remove(marks);
    return cleaned.trimmed();
}

std::optional<MeetingMindMapNode> parseMeetingMindMap(const QString &markdown)
{
    static const QRegularExpression heading(QStringLiteral(R"(^\s{0,3}(#{1,6})\s+(.+?)\s*#*\s*$)"));
    // Only bullets match; a numbered line such as "1. Budget" is treated as prose.
    static const QRegularExpression item(QStringLiteral(R"(^(\s*)[-*+]\s+(.+?)\s*$)"));
    std::vector<MindMapDraftNode> nodes;
    // The open path from the root to the newest node, with levels strictly rising. The root's
    // level 0 is below each level passed to attach, so it is never closed.
    std::vector<std::pair<int, int>> stack; // (level, node index)
    // The node that prose lines extend; -1 until there is a root.
    int last = -1;
    auto makeRoot = [&](const QString &label) {
        nodes.push_back({ label, {} });
        // The root gets level 0 whatever its own marks say, so a second top-level heading becomes
        // its child rather than a second root.
        stack.assign(1, { 0, 0 });
        last = 0;
    };
    // Hangs the label under the nearest open node of a lower level. After levels 2 and 4, a level
    // 3 line closes the 4 and becomes a second child of the 2.
    auto attach = [&](int level, const QString &label) {
        int parent = 0;
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (it->first < level) {
                parent = it->second;
                break;
            }
        }
        const int index = static_cast<int>(nodes.size());
        nodes.push_back({ label, {} });
        nodes[static_cast<size_t>(parent)].children.push_back(index);
        std::erase_if(stack, [level](const auto &entry) { return entry.first >= level; });
        stack.emplace_back(level, index);
        last = index;
    };
    for (QString line : markdown.split(QLatin1Char('\n'))) {
        // Makes one tab worth exactly one list level.
        line.replace(QLatin1Char('\t'), QStringLiteral("  "));
        if (line.trimmed().isEmpty())
            continue;
        int level = 0;
        QString label;
        if (const auto h = heading.match(line); h.hasMatch()) {
            level = static_cast<int>(h.capturedLength(1));
            label = cleanMeetingMindMapLabel(h.captured(2));
        } else if (const auto i = item.match(line); i.hasMatch()) {
            // Two spaces make a level: no indent gives 1, the same as a one-hash heading, and four
            // spaces give 3.
            level = static_cast<int>(i.capturedLength(1)) / 2 + 1;
            label = cleanMeetingMindMapLabel(i.captured(2));
        } else {
            const QString paragraph = cleanMeetingMindMapLabel(line);
            if (paragraph.isEmpty())
                continue;
            if (last < 0)
                makeRoot(paragraph);
            else
                nodes[static_cast<size_t>(last)].label += QLatin1Char('\n') + paragraph;
            continue;
        }
        // A label made only of emphasis marks is empty once cleaned; the line is dropped and the
        // open path stays as it was.
        if (label.isEmpty())
            continue;
        if (last < 0)
            makeRoot(label);
        else
            attach(level, label);
    }
    if (nodes.empty())
        return std::nullopt;
    return freezeMindMapNode(nodes, 0);
}

MeetingMindMapLayout layoutMeetingMindMap(const MeetingMindMapNode &root, const MeetingMindMapMeasure &measure)
{
    std::vector<MindMapLayoutDraft> drafts;
    addMindMapDraft(drafts, root, 0, measure);
    std::vector<double> widest;
    for (const MindMapLayoutDraft &draft : drafts) {
        // Depth-first order means a depth first appears right after a shallower one, so this adds
        // one column at a time.
        if (static_cast<size_t>(draft.depth) >= widest.size())
            widest.resize(static_cast<size_t>(draft.depth) + 1, 0);
        widest[static_cast<size_t>(draft.depth)] = std::max(widest[static_cast<size_t>(draft.depth)], draft.size.width());
    }
    std::vector<double> columns(widest.size(), mindMapMargin);
    // With a root 100 wide, the second column starts at 32 + 100 + 64 = 196.
    for (size_t d = 1; d < widest.size(); ++d)
        columns[d] = columns[d - 1] + widest[d - 1] + mindMapColumnGap;
    measureMindMapSubtree(drafts, 0);
    MeetingMindMapLayout layout;
    const double rootBand = drafts.front().subtreeHeight;
    // A lone 40 high root needs 104 with margins, so the minimum of 240 applies and the root is
    // placed at (240 - 40) / 2 = 100.
    layout.size = QSizeF(columns.back() + widest.back() + mindMapMargin, std::max(240.0, rootBand + 2 * mindMapMargin));
    placeMindMapSubtree(drafts, columns, 0, -1, (layout.size.height() - rootBand) / 2, layout);
    return layout;
}

MeetingMindMapRaster meetingMindMapRaster(QSizeF logicalSize)
{
    // Sides below 1 count as 1, which keeps the divisions below away from zero.
    const double width = std::max(logicalSize.width(), 1.0);
    const double height = std::max(logicalSize.height(), 1.0);
    double scale = std::min({ 2.0, meetingMindMapMaxBitmapSide / width, meetingMindMapMaxBitmapSide / height });
    const double pixels = width * height * scale * scale;
    // Pixels grow with the square of the scale, hence the root. A 4000 by 4000 picture passes the
    // side cap at scale 2 but would need 64 million pixels, so the scale drops to about 1.024 and
    // the bitmap to about 4096 a side.
    if (pixels > static_cast<double>(meetingMindMapMaxBitmapPixels))
        scale *= std::sqrt(static_cast<double>(meetingMindMapMaxBitmapPixels) / pixels);
    auto bitmapFor = [&](double s) { return QSize(static_cast<int>(std::ceil(width * s)), static_cast<int>(std::ceil(height * s))); };
    QSize bitmap = bitmapFor(scale);
    // Rounding up may pass a cap by a pixel row; shrink until it does not.
    while (bitmap.width() > meetingMindMapMaxBitmapSide || bitmap.height() > meetingMindMapMaxBitmapSide
        || static_cast<qint64>(bitmap.width()) * bitmap.height() > meetingMindMapMaxBitmapPixels) {
        // The bitmap is recomputed from the reduced scale, so the returned pair always belongs
        // together.
        scale *= 0.999;
        bitmap = bitmapFor(scale);
    }
    return { scale, bitmap };
}

} // namespace vexo
