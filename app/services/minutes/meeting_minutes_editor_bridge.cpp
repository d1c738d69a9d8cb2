/*
 * Connects minutes Markdown to the editor by handing text to the importer, nodes to the writer and
 * header questions to the table helpers. The three ways back to Markdown end in the same writer,
 * so a state, its document and that document's blocks give the same text.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include "services/minutes/minutes_markdown_import.h"
#include "services/minutes/minutes_markdown_writer.h"
#include "services/minutes/minutes_table_node.h"

namespace vexo {

// The caller owns the returned state; the clock function is moved into it.
std::unique_ptr<MinutesEditorState> MeetingMinutesEditorBridge::createEditorStateFromMarkdown(
    const QString &markdown, std::function<qint64()> now)
{
    return std::make_unique<MinutesEditorState>(documentFromMarkdown(markdown), std::move(now));
}

MinutesDocument MeetingMinutesEditorBridge::documentFromMarkdown(const QString &markdown)
{
    return importMinutesMarkdownDocument(markdown);
}

std::vector<MinutesNode> MeetingMinutesEditorBridge::documentNodesFromMeetingMinutesMarkdown(const QString &markdown)
{
    return importMinutesMarkdownNodes(markdown);
}

QString MeetingMinutesEditorBridge::markdownFromNodes(const std::vector<MinutesNode> &nodes)
{
    return minutesMarkdownFromNodes(nodes);
}

QString MeetingMinutesEditorBridge::markdownFromDocument(const MinutesDocument &document)
{
    return minutesMarkdownFromNodes(document.blocks());
}

QString MeetingMinutesEditorBridge::markdownFromEditorState(const MinutesEditorState &state)
{
    return markdownFromDocument(state.document());
}

// Import followed directly by writing, without an editor state, so no undo history or clock is
// involved. MeetingMinutesEditableDocument::throughEditor builds its baseline from this.
QString MeetingMinutesEditorBridge::normalizedThroughEditor(const QString &markdown)
{
    return markdownFromDocument(documentFromMarkdown(markdown));
}

bool MeetingMinutesEditorBridge::headerRowEnabled(const MinutesNode &table)
{
    return minutesTableHeaderRowEnabled(table);
}

bool MeetingMinutesEditorBridge::headerColumnEnabled(const MinutesNode &table)
{
    return minutesTableHeaderColumnEnabled(table);
}

} // namespace vexo
