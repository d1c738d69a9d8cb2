#pragma once

#include "services/minutes/minutes_editor_state.h"

#include <memory>
#include <optional>
#include <vector>

namespace vexo {

enum class MeetingMinutesEditorLineStyle {
    body,
    heading1,
    heading2,
    heading3,
    heading4,
    heading5,
    heading6,
    bulletList,
    orderedList,
};

enum class MeetingMinutesTableAxis { row, column };

// Where the end of the selection lies in a table.
struct MeetingMinutesTableContext
{
    MinutesPath tablePath;
    std::optional<MinutesPath> cellPath;
    qint64 row = 0;
    qint64 column = 0;
};

// The minutes' adapter between minutes Markdown and the editor: import, writing back, and the
// style, indent and undo commands of the toolbar and shortcuts. No state of its own.
class MeetingMinutesEditorBridge
{
public:
    // Markdown into the editor. The new state's undo history is empty.
    [[nodiscard]] static std::unique_ptr<MinutesEditorState> createEditorStateFromMarkdown(
        const QString &markdown, std::function<qint64()> now = {});
    [[nodiscard]] static MinutesDocument documentFromMarkdown(const QString &markdown);
    // The blocks to paste: flags and alignments set, no empty paragraph added.
    [[nodiscard]] static std::vector<MinutesNode> documentNodesFromMeetingMinutesMarkdown(const QString &markdown);

    // The editor back to Markdown.
    [[nodiscard]] static QString markdownFromNodes(const std::vector<MinutesNode> &nodes);
    [[nodiscard]] static QString markdownFromDocument(const MinutesDocument &document);
    [[nodiscard]] static QString markdownFromEditorState(const MinutesEditorState &state);
    // What the editor writes for an unedited import of the Markdown.
    [[nodiscard]] static QString normalizedThroughEditor(const QString &markdown);

    [[nodiscard]] static bool headerRowEnabled(const MinutesNode &table);
    [[nodiscard]] static bool headerColumnEnabled(const MinutesNode &table);

    // Queries.
    [[nodiscard]] static std::optional<MeetingMinutesTableContext> tableContext(const MinutesEditorState &state);
    [[nodiscard]] static bool isInTable(const MinutesEditorState &state);
    [[nodiscard]] static bool canIndent(const MinutesEditorState &state);
    [[nodiscard]] static bool canOutdent(const MinutesEditorState &state);
    [[nodiscard]] static bool canUndo(const MinutesEditorState &state);
    [[nodiscard]] static bool canRedo(const MinutesEditorState &state);
    [[nodiscard]] static bool canInsertTable(const MinutesEditorState &state);
    [[nodiscard]] static MeetingMinutesEditorLineStyle detectLineStyle(const MinutesEditorState &state);
    [[nodiscard]] static MeetingMinutesEditorLineStyle detectParagraphStyleForMenu(const MinutesEditorState &state);

    // Commands; each style command is one undoable transaction that keeps the selection, and
    // does nothing inside a table or without a selection.
    static void setBody(MinutesEditorState &state);
    static void setHeading1(MinutesEditorState &state);
    static void setHeading2(MinutesEditorState &state);
    static void setHeadingLevel(MinutesEditorState &state, int level);
    static void setBulletList(MinutesEditorState &state);
    static void setOrderedList(MinutesEditorState &state);
    static void indent(MinutesEditorState &state);
    static void outdent(MinutesEditorState &state);
    static void undo(MinutesEditorState &state);
    static void redo(MinutesEditorState &state);
    // A caret at the start of the first block (inside the first cell of a leading table).
    static void focusAtDocumentStart(MinutesEditorState &state);

    // Tables. The commands that take a table path do nothing (and log) when no table stands
    // there any more; each is one undoable transaction.
    static void insertTable(MinutesEditorState &state);
    static void insertRowAt(MinutesEditorState &state, const MinutesPath &table, int index);
    static void insertColumnAt(MinutesEditorState &state, const MinutesPath &table, int index);
    static void deleteRowAt(MinutesEditorState &state, const MinutesPath &table, int index);
    static void deleteColumnAt(MinutesEditorState &state, const MinutesPath &table, int index);
    // Leaves every cell of the row or column with exactly one empty block.
    static void clearTableLine(MinutesEditorState &state, const MinutesPath &table, int index, MeetingMinutesTableAxis axis);
    static void toggleHeaderRowForTable(MinutesEditorState &state, const MinutesPath &table);
    static void toggleHeaderColumnForTable(MinutesEditorState &state, const MinutesPath &table);

    // Clipboard. Text that looks like minutes Markdown is pasted as blocks, anything else as
    // plain paragraphs; a paste is one undoable transaction whose cells already hold their line
    // breaks, so undo and redo give back exactly what was pasted.
    [[nodiscard]] static bool shouldImportAsMeetingMinutesMarkdown(const QString &text);
    static void pasteMarkdownAtSelection(MinutesEditorState &state, const QString &markdown);
    static void pastePlainTextAtSelection(MinutesEditorState &state, const QString &text);
    // The clipboard's text, trimmed, by the rule above; false when there was nothing to paste.
    static bool pasteClipboardText(MinutesEditorState &state, const QString &text);
    // The selected blocks cut to the selection, as the copy command writes them.
    [[nodiscard]] static std::vector<MinutesNode> selectedNodes(const MinutesEditorState &state);
    [[nodiscard]] static QString markdownOfSelection(const MinutesEditorState &state);

    // The section height before the editor has been laid out.
    [[nodiscard]] static double estimateSectionHeight(const MinutesEditorState &state, double contentWidth);
};

} // namespace vexo
