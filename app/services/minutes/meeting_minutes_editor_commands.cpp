// The style, indent and undo commands of MeetingMinutesEditorBridge.
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include <functional>

namespace vexo {

namespace {

using Transform = std::function<MinutesNode(const MinutesNode &)>;
// With keepNesting each root is replaced by one node, its subtree intact. With flatten a root can
// become several siblings, so the code that replaces it has to allow for a changed index.
enum class RebuildMode { keepNesting, flatten };

// A path is not a prefix of itself, which lets selectedRoots() test each path against the full
// list, itself included. The size test also keeps std::equal from reading past the end of path.
bool isPrefix(const MinutesPath &prefix, const MinutesPath &path)
{
    return prefix.size() < path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Needs a non-empty path, since the top level has no parent. selectedSiblings() checks that before
// it calls this.
MinutesPath parentOf(const MinutesPath &path)
{
    return path.first(path.size() - 1);
}

// The formattable blocks of the selection that have no selected formattable ancestor.
QList<MinutesPath> selectedRoots(const MinutesEditorState &state)
{
    if (!state.selection())
        return {};
    const MinutesSelection selection = state.selection()->normalized();
    const MinutesDocument &document = state.document();
    QList<MinutesPath> kept;
    for (const MinutesPath &path : document.pathsBetween(selection.start.path, selection.end.path)) {
        if (const MinutesNode *node = document.nodeAt(path); node && node->isFormattable())
            kept.append(path);
    }
    QList<MinutesPath> roots;
    for (const MinutesPath &path : kept) {
        // Only formattable blocks are in kept, so an ancestor that takes no style does not hide
        // the blocks below it. With [0], [0,1] and [2] kept, the roots are [0] and [2].
        const bool nested = std::any_of(kept.begin(), kept.end(), [&](const MinutesPath &other) { return isPrefix(other, path); });
        if (!nested)
            roots.append(path);
    }
    return roots;
}

MinutesNode rebuildNested(const MinutesNode &node, const Transform &transform)
{
    MinutesNode rebuilt = transform(node);
    // The transform may return the node with its old children, as the one in toggleList() does.
    // They are dropped here and rebuilt from the source node; without this they would appear
    // twice.
    rebuilt.children.clear();
    // A child that takes no style is copied whole, so nothing beneath it is transformed either.
    for (const MinutesNode &child : node.children)
        rebuilt.children.push_back(child.isFormattable() ? rebuildNested(child, transform) : child);
    return rebuilt;
}

// The subtree as a flat run of siblings in document order; blocks that take no style (a table
// or quote under a list item) come along unchanged instead of being lost.
void rebuildFlat(const MinutesNode &node, const Transform &transform, std::vector<MinutesNode> &out)
{
    MinutesNode rebuilt = transform(node);
    rebuilt.children.clear();
    // The block goes out before its children are visited, which gives document order: A holding B
    // and D, with C under B, becomes A, B, C, D.
    out.push_back(std::move(rebuilt));
    for (const MinutesNode &child : node.children) {
        if (child.isFormattable())
            rebuildFlat(child, transform, out);
        else
            out.push_back(child);
    }
}

// Builds one transaction that replaces every root and applies it once, so a single undo takes back
// the whole command. The roots must not be nested in each other, which selectedRoots() ensures.
void formatFormattableNodes(MinutesEditorState &state, const QList<MinutesPath> &roots, const Transform &transform, RebuildMode mode)
{
    MinutesTransaction transaction;
    // Going from the last root to the first keeps the paths still to be handled valid. If [1] grew
    // into three blocks first, a root at [4] would already have moved to [6].
    for (auto it = roots.crbegin(); it != roots.crend(); ++it) {
        const MinutesNode *root = state.document().nodeAt(*it);
        if (!root)
            continue;
        std::vector<MinutesNode> replacement;
        if (mode == RebuildMode::keepNesting)
            replacement.push_back(rebuildNested(*root, transform));
        else
            rebuildFlat(*root, transform, replacement);
        // The new nodes go in front of the old root and push it back by their number, and the
        // delete has to aim at that place. A root at [2] replaced by three nodes is deleted at
        // [5].
        MinutesPath rootAfterInsert = *it;
        rootAfterInsert.back() += static_cast<int>(replacement.size());
        transaction.insertNodes(*it, std::move(replacement));
        transaction.deleteNodes(rootAfterInsert);
    }
    transaction.selectionAfter = state.selection();
    state.apply(transaction);
}

void toggleList(MinutesEditorState &state, QLatin1StringView target)
{
    if (MeetingMinutesEditorBridge::isInTable(state))
        return;
    const QList<MinutesPath> roots = selectedRoots(state);
    if (roots.isEmpty())
        return;
    // The first root decides for the whole selection. If it already is the target list, all roots
    // become paragraphs; otherwise all become the target list, even those that already were. The
    // node is not null, because selectedRoots() keeps only paths that resolve.
    const bool off = state.document().nodeAt(roots.first())->is(target);
    const QString type = off ? QString(minutes_node::paragraph) : QString(target);
    formatFormattableNodes(
        state, roots,
        [&](const MinutesNode &node) {
            // Working on a copy keeps the text and the attributes; only the type changes.
            MinutesNode changed = node;
            changed.type = type;
            return changed;
        },
        RebuildMode::keepNesting);
}

// A level asks for a heading and no level asks for body text. The result is flat: nested list
// items come out as separate blocks after their parent.
void toggleBlock(MinutesEditorState &state, std::optional<int> level)
{
    if (MeetingMinutesEditorBridge::isInTable(state))
        return;
    const QList<MinutesPath> roots = selectedRoots(state);
    if (roots.isEmpty())
        return;
    bool heading = level.has_value();
    if (heading) {
        const MinutesNode *first = state.document().nodeAt(roots.first());
        // Asking for the level that the first root already has turns the selection back into
        // paragraphs. Level 2 on a level 2 heading gives body text, while level 1 on it gives a
        // level 1 heading. A heading without a stored level counts as level 1.
        if (first->is(minutes_node::heading) && first->intAttribute(minutes_attr::level).value_or(1) == *level)
            heading = false;
    }
    formatFormattableNodes(
        state, roots,
        [&](const MinutesNode &node) {
            // The map starts empty so that an old heading level or other attributes of the former
            // type do not survive. Only the colour, text direction and alignment keys below are
            // carried over, and only when they hold a value.
            QVariantMap attributes;
            if (heading)
                attributes.insert(minutes_attr::level, *level);
            for (QLatin1StringView key : { minutes_attr::bgColor, minutes_attr::textDirection, minutes_attr::align }) {
                const QVariant value = node.attributes.value(key);
                if (value.isValid() && !value.isNull())
                    attributes.insert(key, value);
            }
            return MinutesNode::make(heading ? minutes_node::heading : minutes_node::paragraph, attributes, node.text);
        },
        RebuildMode::flatten);
}

// The run of siblings the selection covers, when both ends share a parent.
struct SiblingRun
{
    // Empty when the run lies at the top level of the document.
    MinutesPath parent;
    // Both indexes are positions among the parent's children, and last is part of the run.
    int first = 0;
    int last = 0;
};

// Gives nothing when there is no selection, when the ends have different parents or when an end no
// longer resolves to a node. copiesOf() counts up from first to last, so the run is read from the
// normalized selection.
std::optional<SiblingRun> selectedSiblings(const MinutesEditorState &state)
{
    if (!state.selection())
        return std::nullopt;
    const MinutesSelection selection = state.selection()->normalized();
    const MinutesPath &a = selection.start.path;
    const MinutesPath &b = selection.end.path;
    // The empty checks must come first, because parentOf() cannot take an empty path.
    if (a.isEmpty() || b.isEmpty() || parentOf(a) != parentOf(b) || !state.document().nodeAt(a) || !state.document().nodeAt(b))
        return std::nullopt;
    return SiblingRun { parentOf(a), a.back(), b.back() };
}

std::vector<MinutesNode> copiesOf(const MinutesDocument &document, const SiblingRun &run)
{
    std::vector<MinutesNode> nodes;
    for (int i = run.first; i <= run.last; ++i) {
        MinutesPath path = run.parent;
        path.append(i);
        // The lookup is not checked here. selectedSiblings() has found both ends under the same
        // parent, so the indexes between them exist too.
        nodes.push_back(*document.nodeAt(path));
    }
    return nodes;
}

// The selection after the run moved to start at newFirst.
std::optional<MinutesSelection> movedSelection(const MinutesEditorState &state, const SiblingRun &run, const MinutesPath &newFirst)
{
    // Swaps the path down to the run's level for the new one and keeps the position's distance
    // from the start of the run. With a run starting at [2] and newFirst [1,3], a position at [3]
    // moves to [1,4]. The offset in the text is untouched.
    const auto move = [&](MinutesPosition position) {
        const qsizetype depth = run.parent.size();
        MinutesPath moved = newFirst;
        moved.back() += position.path[depth] - run.first;
        moved.append(position.path.mid(depth + 1));
        position.path = moved;
        return position;
    };
    // The selection is taken as stored, not normalized, so its start and end keep their roles
    // after the move.
    const MinutesSelection selection = *state.selection();
    return MinutesSelection { move(selection.start), move(selection.end) };
}

// Moves the run to the target path (valid once the run is gone) in one undoable step; the
// selection moves along.
void moveSiblings(MinutesEditorState &state, const SiblingRun &run, const MinutesPath &target)
{
    MinutesTransaction transaction;
    MinutesPath first = run.parent;
    first.append(run.first);
    std::vector<MinutesNode> moved = copiesOf(state.document(), run);
    // The delete comes before the insert, which is why the target has to be given as it stands
    // after the removal. The count is inclusive: indexes 2 to 4 are three nodes.
    transaction.deleteNodes(first, run.last - run.first + 1);
    transaction.insertNodes(target, std::move(moved));
    transaction.selectionAfter = movedSelection(state, run, target);
    state.apply(transaction);
}

// Needs a selection. Paths of another length are passed over, so only the blocks at the level of
// the run are tested, not their nested children.
bool allNestableAtDepth(const MinutesEditorState &state, qsizetype depth)
{
    const MinutesSelection selection = state.selection()->normalized();
    const MinutesDocument &document = state.document();
    const QList<MinutesPath> paths = document.pathsBetween(selection.start.path, selection.end.path);
    return std::all_of(paths.begin(), paths.end(), [&](const MinutesPath &path) {
        return path.size() != depth || document.nodeAt(path)->isNestableList();
    });
}

} // namespace

// Walks from the end of the selection up to the nearest enclosing table and notes the cell it
// passes on the way. Row and column are 0 when there is no cell or the cell has no stored
// position.
std::optional<MeetingMinutesTableContext> MeetingMinutesEditorBridge::tableContext(const MinutesEditorState &state)
{
    if (!state.selection())
        return std::nullopt;
    const MinutesDocument &document = state.document();
    // Only the end of the selection counts. A selection that starts in a table but ends after it
    // is not treated as being in the table.
    MinutesPath path = state.selection()->end.path;
    // Once the full path resolves, each shorter path on the way up does too, so the loop can use
    // its nodes without a null check.
    if (path.isEmpty() || !document.nodeAt(path))
        return std::nullopt;
    std::optional<MinutesPath> cell;
    while (!path.isEmpty()) {
        const MinutesNode *node = document.nodeAt(path);
        // The walk goes from the inside out, so the first cell met is the innermost one and must
        // not be overwritten.
        if (node->is(minutes_node::tableCell) && !cell)
            cell = path;
        if (node->is(minutes_node::table)) {
            MeetingMinutesTableContext context { path, cell, 0, 0 };
            if (cell) {
                const MinutesNode *cellNode = document.nodeAt(*cell);
                context.row = cellNode->intAttribute(minutes_attr::rowPosition).value_or(0);
                context.column = cellNode->intAttribute(minutes_attr::colPosition).value_or(0);
            }
            return context;
        }
        path.removeLast();
    }
    return std::nullopt;
}

bool MeetingMinutesEditorBridge::isInTable(const MinutesEditorState &state)
{
    return tableContext(state).has_value();
}

bool MeetingMinutesEditorBridge::canIndent(const MinutesEditorState &state)
{
    if (isInTable(state))
        return false;
    const std::optional<SiblingRun> run = selectedSiblings(state);
    // The first child has no sibling before it that could become its parent.
    if (!run || run->first == 0)
        return false;
    MinutesPath previous = run->parent;
    previous.append(run->first - 1);
    if (!state.document().nodeAt(previous)->isNestableList())
        return false;
    // The previous sibling is at the same depth as the run, so the length of its path selects the
    // run's own blocks.
    return allNestableAtDepth(state, previous.size());
}

bool MeetingMinutesEditorBridge::canOutdent(const MinutesEditorState &state)
{
    if (isInTable(state))
        return false;
    const std::optional<SiblingRun> run = selectedSiblings(state);
    // A run at the top level has no parent to leave.
    if (!run || run->parent.isEmpty())
        return false;
    if (!state.document().nodeAt(run->parent)->isNestableList())
        return false;
    return allNestableAtDepth(state, run->parent.size() + 1);
}

void MeetingMinutesEditorBridge::indent(MinutesEditorState &state)
{
    if (!canIndent(state))
        return;
    const SiblingRun run = *selectedSiblings(state);
    MinutesPath previous = run.parent;
    previous.append(run.first - 1);
    MinutesPath target = previous;
    // The run is added after the children the previous item already has. If [3] and [4] are
    // indented and [2] has two children, they become [2,2] and [2,3]. Removing the run does not
    // shift this target, since the previous item lies before it.
    target.append(static_cast<int>(state.document().nodeAt(previous)->children.size()));
    moveSiblings(state, run, target);
}

void MeetingMinutesEditorBridge::outdent(MinutesEditorState &state)
{
    if (!canOutdent(state))
        return;
    const SiblingRun run = *selectedSiblings(state);
    MinutesPath target = run.parent;
    // The run lands right after its former parent: [2,1] moves to [3]. Later siblings such as
    // [2,2] stay under the old parent. The delete happens inside the parent, so the parent's index
    // and the target stay valid.
    target.back() += 1;
    moveSiblings(state, run, target);
}

bool MeetingMinutesEditorBridge::canUndo(const MinutesEditorState &state)
{
    return state.undoManager().canUndo();
}

bool MeetingMinutesEditorBridge::canRedo(const MinutesEditorState &state)
{
    return state.undoManager().canRedo();
}

void MeetingMinutesEditorBridge::undo(MinutesEditorState &state)
{
    state.undo();
}

void MeetingMinutesEditorBridge::redo(MinutesEditorState &state)
{
    state.redo();
}

bool MeetingMinutesEditorBridge::canInsertTable(const MinutesEditorState &state)
{
    // Tables cannot be nested.
    return !isInTable(state);
}

MeetingMinutesEditorLineStyle MeetingMinutesEditorBridge::detectLineStyle(const MinutesEditorState &state)
{
    using Style = MeetingMinutesEditorLineStyle;
    // Only the block at the start of the selection is looked at, so a selection over mixed blocks
    // reports the style of that one.
    const MinutesNode *node = state.selection() ? state.document().nodeAt(state.selection()->start.path) : nullptr;
    if (!node || state.selection()->start.path.isEmpty())
        return Style::body;
    if (node->is(minutes_node::heading)) {
        const qint64 level = node->intAttribute(minutes_attr::level).value_or(1);
        // The sum relies on the heading styles following each other in the enum: level 3 is
        // heading1 plus 2. A missing level counts as 1, and one outside 1 to 6 shows as body.
        return level >= 1 && level <= 6 ? static_cast<Style>(static_cast<int>(Style::heading1) + level - 1) : Style::body;
    }
    if (node->is(minutes_node::bulletedList))
        return Style::bulletList;
    if (node->is(minutes_node::numberedList))
        return Style::orderedList;
    return Style::body;
}

MeetingMinutesEditorLineStyle MeetingMinutesEditorBridge::detectParagraphStyleForMenu(const MinutesEditorState &state)
{
    const MeetingMinutesEditorLineStyle style = detectLineStyle(state);
    // List styles are reported as body here, so the result is a heading or body.
    return style == MeetingMinutesEditorLineStyle::bulletList || style == MeetingMinutesEditorLineStyle::orderedList
        ? MeetingMinutesEditorLineStyle::body
        : style;
}

void MeetingMinutesEditorBridge::setBody(MinutesEditorState &state)
{
    // With no level there is nothing to toggle off: blocks that already are paragraphs stay
    // paragraphs.
    toggleBlock(state, std::nullopt);
}

void MeetingMinutesEditorBridge::setHeading1(MinutesEditorState &state)
{
    setHeadingLevel(state, 1);
}

void MeetingMinutesEditorBridge::setHeading2(MinutesEditorState &state)
{
    setHeadingLevel(state, 2);
}

void MeetingMinutesEditorBridge::setHeadingLevel(MinutesEditorState &state, int level)
{
    toggleBlock(state, level);
}

void MeetingMinutesEditorBridge::setBulletList(MinutesEditorState &state)
{
    toggleList(state, minutes_node::bulletedList);
}

void MeetingMinutesEditorBridge::setOrderedList(MinutesEditorState &state)
{
    toggleList(state, minutes_node::numberedList);
}

void MeetingMinutesEditorBridge::focusAtDocumentStart(MinutesEditorState &state)
{
    const MinutesDocument &document = state.document();
    // The caret goes to the first block unless that block is a table with a cell at row 0 and
    // column 0.
    MinutesPath target { 0 };
    if (!document.isEmpty() && document.blocks().front().is(minutes_node::table)) {
        const MinutesNode &table = document.blocks().front();
        for (int i = 0; i < static_cast<int>(table.children.size()); ++i) {
            const MinutesNode &cell = table.children[static_cast<size_t>(i)];
            // The cell is found by its stored position, not by its place in the list. A cell
            // without these attributes does not match, because an empty optional is not equal to
            // 0.
            if (cell.intAttribute(minutes_attr::colPosition) == 0 && cell.intAttribute(minutes_attr::rowPosition) == 0) {
                // The path names the table, the cell and the first block in the cell. A cell
                // without blocks leaves the caret on the table itself.
                target = cell.children.empty() ? MinutesPath { 0 } : MinutesPath { 0, i, 0 };
                break;
            }
        }
    }
    state.setSelection(MinutesSelection::collapsed(target, 0));
}

} // namespace vexo
