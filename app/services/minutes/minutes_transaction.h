#pragma once

#include "services/minutes/minutes_document.h"

#include <optional>
#include <variant>
#include <vector>

namespace vexo {

struct MinutesInsertOperation
{
    MinutesPath path;
    std::vector<MinutesNode> nodes;
};

struct MinutesDeleteOperation
{
    MinutesPath path;
    int count = 1;
};

// Sets the given keys; an invalid value removes its key. Other attributes stay.
struct MinutesUpdateOperation
{
    MinutesPath path;
    QVariantMap attributes;
};

struct MinutesTextOperation
{
    MinutesPath path;
    MinutesText text;
};

using MinutesOperation
    = std::variant<MinutesInsertOperation, MinutesDeleteOperation, MinutesUpdateOperation, MinutesTextOperation>;

// One change of the document: operations applied in order, each on the document the previous
// ones left, and the selection to restore afterwards.
struct MinutesTransaction
{
    std::vector<MinutesOperation> operations;
    std::optional<MinutesSelection> selectionAfter;

    void insertNodes(const MinutesPath &path, std::vector<MinutesNode> nodes);
    void deleteNodes(const MinutesPath &path, int count = 1);
    void updateAttributes(const MinutesPath &path, QVariantMap attributes);
    void replaceText(const MinutesPath &path, MinutesText text);
    [[nodiscard]] bool isEmpty() const { return operations.empty(); }
};

// Applies the operations to the document and returns the operations that undo them, in the
// order they must run. An operation whose path no longer fits changes nothing.
std::vector<MinutesOperation> applyMinutesOperations(MinutesDocument &document, const std::vector<MinutesOperation> &operations);

} // namespace vexo
