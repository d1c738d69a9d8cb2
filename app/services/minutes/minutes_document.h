#pragma once

#include "services/minutes/minutes_node.h"

#include <functional>
#include <vector>

namespace vexo {

// A caret or selection end: the path of a block and an offset into its text.
struct MinutesPosition
{
    MinutesPath path;
    qsizetype offset = 0;

    bool operator==(const MinutesPosition &) const = default;
    [[nodiscard]] bool before(const MinutesPosition &other) const;
};

struct MinutesSelection
{
    MinutesPosition start;
    MinutesPosition end;

    [[nodiscard]] static MinutesSelection collapsed(const MinutesPath &path, qsizetype offset)
    {
        return { { path, offset }, { path, offset } };
    }
    [[nodiscard]] bool isCollapsed() const { return start == end; }
    // Start before end.
    [[nodiscard]] MinutesSelection normalized() const;
    bool operator==(const MinutesSelection &) const = default;
};

// The minutes document: a page node whose children are the top-level blocks.
class MinutesDocument
{
public:
    MinutesDocument();
    explicit MinutesDocument(std::vector<MinutesNode> blocks);

    [[nodiscard]] const MinutesNode &root() const { return m_root; }
    [[nodiscard]] const std::vector<MinutesNode> &blocks() const { return m_root.children; }
    [[nodiscard]] bool isEmpty() const { return m_root.children.empty(); }

    // Null when no node stands at the path (the empty path is the root).
    [[nodiscard]] const MinutesNode *nodeAt(const MinutesPath &path) const;
    [[nodiscard]] MinutesNode *nodeAt(const MinutesPath &path);

    // Inserts before the node at the path; the parent must exist and the index be at most its
    // child count. False when it does not.
    bool insert(const MinutesPath &path, const std::vector<MinutesNode> &nodes);
    // Removes up to count siblings from the path on and returns them.
    std::vector<MinutesNode> remove(const MinutesPath &path, int count);

    // Paths of the nodes from one path to another in document order, both included.
    [[nodiscard]] QList<MinutesPath> pathsBetween(const MinutesPath &from, const MinutesPath &to) const;
    // Every node in document order (the root excluded), with its path.
    void forEach(const std::function<void(const MinutesPath &, const MinutesNode &)> &visit) const;

    bool operator==(const MinutesDocument &) const = default;

private:
    MinutesNode m_root;
};

} // namespace vexo
