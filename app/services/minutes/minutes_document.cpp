/*
 * Stores the minutes as a tree of nodes and addresses each node by its path, the list of child
 * indexes leading down from the root. Edits look up the parent through the path without its last
 * index, then change that parent's child list. Range queries walk the whole tree and compare paths
 * by the same document order that sorts selection ends.
 */
#include "services/minutes/minutes_document.h"

#include <algorithm>
#include <utility>

namespace vexo {

namespace {

// Visits a node before its children. One path buffer serves the entire walk, growing and shrinking
// with the depth, so a visitor that keeps a path must copy it.
void visitTree(const MinutesNode &node, MinutesPath &path,
    const std::function<void(const MinutesPath &, const MinutesNode &)> &visit)
{
    for (int i = 0; i < static_cast<int>(node.children.size()); ++i) {
        path.append(i);
        visit(path, node.children[static_cast<size_t>(i)]);
        visitTree(node.children[static_cast<size_t>(i)], path, visit);
        path.removeLast();
    }
}

} // namespace

// The first differing index decides: [0,2] comes before [1]. If one path is the beginning of the
// other, the shorter wins, so a parent precedes its children: [1] comes before [1,0]. Offsets
// matter only within the same block.
bool MinutesPosition::before(const MinutesPosition &other) const
{
    const qsizetype n = std::min(path.size(), other.path.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (path[i] != other.path[i])
            return path[i] < other.path[i];
    }
    if (path.size() != other.path.size())
        return path.size() < other.path.size();
    return offset < other.offset;
}

MinutesSelection MinutesSelection::normalized() const
{
    return end.before(start) ? MinutesSelection { end, start } : *this;
}

MinutesDocument::MinutesDocument()
{
    m_root.type = minutes_node::page;
}

MinutesDocument::MinutesDocument(std::vector<MinutesNode> blocks)
    : MinutesDocument()
{
    m_root.children = std::move(blocks);
}

const MinutesNode *MinutesDocument::nodeAt(const MinutesPath &path) const
{
    const MinutesNode *node = &m_root;
    for (int index : path) {
        if (index < 0 || index >= static_cast<int>(node->children.size()))
            return nullptr;
        node = &node->children[static_cast<size_t>(index)];
    }
    return node;
}

MinutesNode *MinutesDocument::nodeAt(const MinutesPath &path)
{
    return const_cast<MinutesNode *>(std::as_const(*this).nodeAt(path));
}

// An index equal to the child count appends. The empty path is refused because the root has no
// parent to insert into.
bool MinutesDocument::insert(const MinutesPath &path, const std::vector<MinutesNode> &nodes)
{
    if (path.isEmpty())
        return false;
    MinutesNode *parent = nodeAt(path.first(path.size() - 1));
    const int index = path.back();
    if (!parent || index < 0 || index > static_cast<int>(parent->children.size()))
        return false;
    parent->children.insert(parent->children.begin() + index, nodes.begin(), nodes.end());
    return true;
}

std::vector<MinutesNode> MinutesDocument::remove(const MinutesPath &path, int count)
{
    if (path.isEmpty())
        return {};
    MinutesNode *parent = nodeAt(path.first(path.size() - 1));
    const int index = path.back();
    if (!parent || index < 0 || index >= static_cast<int>(parent->children.size()))
        return {};
    const auto first = parent->children.begin() + index;
    // The count is cut to the siblings left: with 5 children, index 3 and count 10 remove 2.
    const auto last = first + std::min<qsizetype>(count, parent->children.end() - first);
    // Moves the nodes out before the erase destroys their emptied slots.
    std::vector<MinutesNode> removed(std::make_move_iterator(first), std::make_move_iterator(last));
    parent->children.erase(first, last);
    return removed;
}

// Descendants of the last node are left out, since they come after it: from [0] to [1] includes
// [0,0] but not [1,0]. If from lies after to, the list is empty.
QList<MinutesPath> MinutesDocument::pathsBetween(const MinutesPath &from, const MinutesPath &to) const
{
    const MinutesPosition a { from, 0 };
    const MinutesPosition b { to, 0 };
    QList<MinutesPath> result;
    forEach([&](const MinutesPath &path, const MinutesNode &) {
        const MinutesPosition p { path, 0 };
        if (!p.before(a) && !b.before(p))
            result.append(path);
    });
    return result;
}

void MinutesDocument::forEach(const std::function<void(const MinutesPath &, const MinutesNode &)> &visit) const
{
    MinutesPath path;
    visitTree(m_root, path, visit);
}

} // namespace vexo
