/*
 * Records document edits as operations and applies them, producing the operations that undo them.
 * The transaction methods only queue; the document changes when applyMinutesOperations() visits
 * each operation, and whatever that visit returns becomes one undo step.
 */
#include "services/minutes/minutes_transaction.h"

#include <algorithm>
#include <utility>

namespace vexo {

void MinutesTransaction::insertNodes(const MinutesPath &path, std::vector<MinutesNode> nodes)
{
    operations.emplace_back(MinutesInsertOperation { path, std::move(nodes) });
}

void MinutesTransaction::deleteNodes(const MinutesPath &path, int count)
{
    operations.emplace_back(MinutesDeleteOperation { path, count });
}

void MinutesTransaction::updateAttributes(const MinutesPath &path, QVariantMap attributes)
{
    operations.emplace_back(MinutesUpdateOperation { path, std::move(attributes) });
}

void MinutesTransaction::replaceText(const MinutesPath &path, MinutesText text)
{
    operations.emplace_back(MinutesTextOperation { path, std::move(text) });
}

namespace {

// Each overload carries out one kind of operation and returns its inverse, or nothing when the
// document was left as it was, so a failed operation adds no undo step.
struct Applier
{
    MinutesDocument &document;

    std::optional<MinutesOperation> operator()(const MinutesInsertOperation &op) const
    {
        if (op.nodes.empty() || !document.insert(op.path, op.nodes))
            return std::nullopt;
        return MinutesDeleteOperation { op.path, static_cast<int>(op.nodes.size()) };
    }

    std::optional<MinutesOperation> operator()(const MinutesDeleteOperation &op) const
    {
        std::vector<MinutesNode> removed = document.remove(op.path, op.count);
        if (removed.empty())
            return std::nullopt;
        // The removed nodes move into the inverse, so undo brings back their whole subtrees.
        return MinutesInsertOperation { op.path, std::move(removed) };
    }

    std::optional<MinutesOperation> operator()(const MinutesUpdateOperation &op) const
    {
        MinutesNode *node = document.nodeAt(op.path);
        // An empty path means the root, whose attributes and text are not changed this way.
        if (!node || op.path.isEmpty())
            return std::nullopt;
        QVariantMap previous;
        for (auto it = op.attributes.cbegin(); it != op.attributes.cend(); ++it) {
            // A key that was absent is saved as an invalid value, which makes the undo remove it
            // again.
            previous.insert(it.key(), node->attributes.value(it.key()));
            if (it.value().isValid())
                node->attributes.insert(it.key(), it.value());
            else
                node->attributes.remove(it.key());
        }
        return MinutesUpdateOperation { op.path, previous };
    }

    std::optional<MinutesOperation> operator()(const MinutesTextOperation &op) const
    {
        MinutesNode *node = document.nodeAt(op.path);
        if (!node || op.path.isEmpty())
            return std::nullopt;
        MinutesText previous = std::exchange(node->text, op.text);
        return MinutesTextOperation { op.path, std::move(previous) };
    }
};

} // namespace

std::vector<MinutesOperation> applyMinutesOperations(MinutesDocument &document, const std::vector<MinutesOperation> &operations)
{
    std::vector<MinutesOperation> inverse;
    for (const MinutesOperation &op : operations) {
        if (std::optional<MinutesOperation> undo = std::visit(Applier { document }, op))
            inverse.push_back(std::move(*undo));
    }
    // Each inverse fits only the state its own operation left. After an insert at [0] and a text
    // change at [1], the text must be restored before the insert is deleted, or [1] would name
    // another block.
    std::reverse(inverse.begin(), inverse.end());
    return inverse;
}

} // namespace vexo
