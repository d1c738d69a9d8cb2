/*
 * Checks the formatting commands of the minutes editor by running them on small documents and
 * comparing the resulting blocks. A command reads the selection from the editor state, works out
 * which blocks it covers and changes the document through that same state, so the selection has to
 * be set first. Blocks are addressed by paths of child indexes: { 1, 0 } is the first child of the
 * second block. Besides the result, several tests check that a command with nothing to do leaves
 * no undo step.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include "tests/core/minutes/minutes_test_nodes.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

using Bridge = MeetingMinutesEditorBridge;

// An editor over the given blocks with a selection from one path to another.
struct EditorFixture
{
    explicit EditorFixture(std::vector<MinutesNode> blocks)
        : state(MinutesDocument(std::move(blocks)))
    {
    }

    // Both ends sit at offset 0, so it is the paths alone that decide which blocks are covered.
    EditorFixture &select(const MinutesPath &from, const MinutesPath &to)
    {
        state.setSelection(MinutesSelection { { from, 0 }, { to, 0 } });
        return *this;
    }

    [[nodiscard]] const std::vector<MinutesNode> &blocks() const { return state.document().blocks(); }

    MinutesEditorState state;
};

// Takes the node by value, so the caller's node keeps its attributes.
MinutesNode aligned(MinutesNode node, const char *align)
{
    node.attributes.insert(minutes_attr::align, align);
    return node;
}

} // namespace

TEST(MinutesEditorCommands, ListToggleFollowsTheFirstRoot)
{
    EditorFixture editor({ paragraph("a"), paragraph("b"), bullet("c") });
    editor.select({ 0 }, { 2 });
    // The first block is a paragraph, so the whole selection becomes a list and "c" stays one. On
    // the second call the first block is a bullet, which turns all three back.
    Bridge::setBulletList(editor.state);
    EXPECT_EQ(editor.blocks(), (std::vector { bullet("a"), bullet("b"), bullet("c") }));
    Bridge::setBulletList(editor.state);
    EXPECT_EQ(editor.blocks(), (std::vector { paragraph("a"), paragraph("b"), paragraph("c") }));
    EXPECT_EQ(editor.state.selection(), (MinutesSelection { { { 0 }, 0 }, { { 2 }, 0 } }));
}

TEST(MinutesEditorCommands, ListToggleKeepsNesting)
{
    EditorFixture editor({ bullet("item", { bullet("one"), bullet("two") }) });
    // The range starts at the parent and ends in its second child, so the children are covered
    // twice, by the parent and by the range, and must still be converted in place.
    editor.select({ 0 }, { 0, 1 });
    Bridge::setOrderedList(editor.state);
    MinutesNode expected = withChildren(MinutesNode::make(minutes_node::numberedList, {}, MinutesText(QStringLiteral("item"))),
        { MinutesNode::make(minutes_node::numberedList, {}, MinutesText(QStringLiteral("one"))),
            MinutesNode::make(minutes_node::numberedList, {}, MinutesText(QStringLiteral("two"))) });
    EXPECT_EQ(editor.blocks(), std::vector { expected });
}

TEST(MinutesEditorCommands, HeadingFlattensAndToggles)
{
    EditorFixture nested({ bullet("item", { bullet("child") }) });
    // Only the parent is selected, yet its child is lifted to the top level right after it and
    // gets the same heading.
    nested.select({ 0 }, { 0 });
    Bridge::setHeading2(nested.state);
    EXPECT_EQ(nested.blocks(), (std::vector { heading(2, "item"), heading(2, "child") }));

    EditorFixture h1({ heading(1, "title") });
    h1.select({ 0 }, { 0 });
    // Another heading level is replaced by the requested one; asking again for the level already
    // set goes back to a paragraph.
    Bridge::setHeading2(h1.state);
    EXPECT_EQ(h1.blocks(), std::vector { heading(2, "title") });
    Bridge::setHeading2(h1.state);
    EXPECT_EQ(h1.blocks(), std::vector { paragraph("title") });
}

TEST(MinutesEditorCommands, FlattenKeepsBlocksThatTakeNoStyle)
{
    const MinutesNode nestedTable = table({ { "a" } }, true);
    EditorFixture editor({ bullet("item", { nestedTable, bullet("child") }) });
    editor.select({ 0 }, { 0 });
    Bridge::setBody(editor.state);
    // The table cannot become a paragraph, so it is lifted out unchanged and keeps its place
    // between the two texts.
    EXPECT_EQ(editor.blocks(), (std::vector { paragraph("item"), nestedTable, paragraph("child") }));
}

TEST(MinutesEditorCommands, AttributesThroughBlockStyles)
{
    EditorFixture right({ aligned(paragraph("r"), "right") });
    right.select({ 0 }, { 0 });
    Bridge::setHeading1(right.state);
    // Alignment is carried over to the new block type.
    EXPECT_EQ(right.blocks()[0].textAttribute(minutes_attr::align), "right");

    EditorFixture number({ numbered("n", 4) });
    number.select({ 0 }, { 0 });
    Bridge::setBody(number.state);
    // The list number 4 has no meaning in a paragraph and is dropped, otherwise the two nodes
    // would not be equal.
    EXPECT_EQ(number.blocks(), std::vector { paragraph("n") });

    const MinutesNode task = todo("task", false);
    EditorFixture todoOnly({ task });
    todoOnly.select({ 0 }, { 0 });
    Bridge::setBody(todoOnly.state);
    EXPECT_EQ(todoOnly.blocks(), std::vector { task });
    EXPECT_FALSE(Bridge::canUndo(todoOnly.state));
}

TEST(MinutesEditorCommands, NothingInATableOrWithoutSelection)
{
    EditorFixture editor({ table({ { "a" } }, true), paragraph("p") });
    // Nothing is selected yet, so the heading command below finds no block to act on.
    EXPECT_FALSE(Bridge::isInTable(editor.state));
    Bridge::setHeading1(editor.state);
    EXPECT_EQ(editor.blocks()[1], paragraph("p"));
    EXPECT_FALSE(Bridge::canUndo(editor.state));

    // The three indexes lead to the table, its cell and the paragraph inside; the context
    // therefore reports { 0, 0 } as the cell.
    editor.select({ 0, 0, 0 }, { 0, 0, 0 });
    ASSERT_TRUE(Bridge::isInTable(editor.state));
    EXPECT_EQ(Bridge::tableContext(editor.state)->cellPath, (MinutesPath { 0, 0 }));
    // A copy is needed, because blocks() returns a reference to the live document.
    const std::vector<MinutesNode> before = editor.blocks();
    Bridge::setBody(editor.state);
    Bridge::setHeading1(editor.state);
    Bridge::setBulletList(editor.state);
    Bridge::setOrderedList(editor.state);
    EXPECT_EQ(editor.blocks(), before);
    EXPECT_FALSE(Bridge::canIndent(editor.state));
    EXPECT_FALSE(Bridge::canOutdent(editor.state));
    EXPECT_FALSE(Bridge::canInsertTable(editor.state));
}

TEST(MinutesEditorCommands, CaretActsOnItsBlock)
{
    EditorFixture editor({ paragraph("a"), paragraph("b") });
    // A caret without a range is enough to select its block, and the neighbour stays as it is.
    editor.state.setSelection(MinutesSelection::collapsed({ 1 }, 1));
    Bridge::setHeading1(editor.state);
    EXPECT_EQ(editor.blocks(), (std::vector { paragraph("a"), heading(1, "b") }));
    EXPECT_TRUE(Bridge::canUndo(editor.state));
}

TEST(MinutesEditorCommands, IndentRules)
{
    // The paths refer to the small document built in the loop. Indenting needs an item before it
    // on the same level, so "two" can move and its first child cannot. Outdenting needs a parent
    // item. A range that mixes a nested item with a top-level paragraph allows neither.
    struct Case
    {
        const char *name;
        MinutesPath from;
        MinutesPath to;
        bool canIndent;
        bool canOutdent;
    } cases[] = {
        { "first item", { 0 }, { 0 }, false, false },
        { "second item", { 1 }, { 1 }, true, false },
        { "paragraph after an item", { 2 }, { 2 }, false, false },
        { "nested item", { 1, 0 }, { 1, 0 }, false, true },
        { "nested to top level", { 1, 0 }, { 2 }, false, false },
    };
    for (const Case &c : cases) {
        // Built anew for each case, so no selection carries over.
        EditorFixture editor({ bullet("one"), bullet("two", { bullet("child") }), paragraph("after") });
        editor.select(c.from, c.to);
        EXPECT_EQ(Bridge::canIndent(editor.state), c.canIndent) << c.name;
        EXPECT_EQ(Bridge::canOutdent(editor.state), c.canOutdent) << c.name;
    }
}

TEST(MinutesEditorCommands, IndentAndOutdentMoveItems)
{
    EditorFixture editor({ bullet("one"), bullet("two"), bullet("three") });
    editor.state.setSelection(MinutesSelection::collapsed({ 1 }, 2));
    // "two" becomes the first child of "one", so its path changes from { 1 } to { 0, 0 } while the
    // caret offset of 2 stays.
    Bridge::indent(editor.state);
    EXPECT_EQ(editor.blocks(), (std::vector { bullet("one", { bullet("two") }), bullet("three") }));
    EXPECT_EQ(editor.state.selection(), MinutesSelection::collapsed({ 0, 0 }, 2));
    // The item returns to the place directly after its former parent, ahead of "three", and the
    // caret follows it.
    Bridge::outdent(editor.state);
    EXPECT_EQ(editor.blocks(), (std::vector { bullet("one"), bullet("two"), bullet("three") }));
    EXPECT_EQ(editor.state.selection(), MinutesSelection::collapsed({ 1 }, 2));
}

TEST(MinutesEditorCommands, LineStyleAndDocumentStart)
{
    EditorFixture editor({ table({ { "a" } }, true), heading(3, "h"), numbered("n") });
    Bridge::focusAtDocumentStart(editor.state);
    // The start of the document is the first place that holds text, here the paragraph inside the
    // table's first cell and not the table itself.
    EXPECT_EQ(editor.state.selection(), MinutesSelection::collapsed({ 0, 0, 0 }, 0));
    editor.state.setSelection(MinutesSelection::collapsed({ 1 }, 0));
    EXPECT_EQ(Bridge::detectLineStyle(editor.state), MeetingMinutesEditorLineStyle::heading3);
    editor.state.setSelection(MinutesSelection::collapsed({ 2 }, 0));
    EXPECT_EQ(Bridge::detectLineStyle(editor.state), MeetingMinutesEditorLineStyle::orderedList);
    // The paragraph menu knows no list styles, so an ordered item shows there as body although its
    // line style is a list.
    EXPECT_EQ(Bridge::detectParagraphStyleForMenu(editor.state), MeetingMinutesEditorLineStyle::body);
}
