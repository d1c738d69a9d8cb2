/*
 * Checks when an editing session counts as changed and what it then allows. A session starts from
 * a stored document, takes committed task edits and editor-edit marks, and pulls the current
 * overview and topics Markdown through a callback given to requestClose or beginSave. The
 * callbacks of untouched editors return the fixture's Markdown after a round trip through the
 * bridge. A discard question or a running save makes the session non-interactive until
 * continueEditing or endSave.
 */
#include "services/minutes/meeting_minutes_editor_session.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The trailing newlines and the table bars without spaces differ from what the editor writes, so a
// session comparing raw strings would see a change in an untouched document.
MeetingMinutesEditableDocument sessionDocument()
{
    MeetingMinutesEditableDocument document;
    document.title = QStringLiteral("Weekly");
    // Stored the way the server writes it, not the way the editor writes it back.
    document.overviewMarkdown = QStringLiteral("Overview *text*\n\n\n");
    document.topicsMarkdown = QStringLiteral("## Topic\n|a|b|\n|-|-|\n|c|d|");
    MeetingMinutesEditableTask task;
    task.id = QStringLiteral("t1");
    task.event = QStringLiteral("Send notes");
    task.datetime = QStringLiteral("2026-12-20 18:00");
    document.tasks = { task };
    return document;
}

// The editors' Markdown of an unedited import.
std::pair<QString, QString> unedited(const MeetingMinutesEditableDocument &document)
{
    // Overview comes first and topics second, the order in which the session takes the pair.
    return { MeetingMinutesEditorBridge::normalizedThroughEditor(document.overviewMarkdown),
        MeetingMinutesEditorBridge::normalizedThroughEditor(document.topicsMarkdown) };
}

} // namespace

TEST(MinutesEditorSession, OpeningAndClosingWithoutEditsClosesAtOnce)
{
    const MeetingMinutesEditableDocument document = sessionDocument();
    MeetingMinutesEditorSession session(document);
    EXPECT_EQ(session.requestClose([&] { return unedited(document); }), MeetingMinutesEditorSession::CloseDecision::close);
    EXPECT_FALSE(session.showDiscard());
}

TEST(MinutesEditorSession, ChangedMarkdownFoundAtCloseAsksFirst)
{
    const MeetingMinutesEditableDocument document = sessionDocument();
    MeetingMinutesEditorSession session(document);
    const auto edited = [&] {
        // The topics stay as they were, so a difference in one of the two texts is enough to ask.
        auto [overview, topics] = unedited(document);
        return std::pair { overview + QStringLiteral(" more"), topics };
    };
    EXPECT_EQ(session.requestClose(edited), MeetingMinutesEditorSession::CloseDecision::confirmDiscard);
    EXPECT_TRUE(session.showDiscard());
    EXPECT_FALSE(session.interactive());
    session.continueEditing();
    EXPECT_TRUE(session.interactive());
}

TEST(MinutesEditorSession, ATaskChangedAndChangedBackIsNoChange)
{
    MeetingMinutesEditorSession session(sessionDocument());
    MeetingMinutesEditableDocument changed = session.document();
    // The slots are positional, with the event first and completion last. An empty slot keeps the
    // task's value: if it cleared the datetime, restoring the event below would still leave a
    // change.
    changed.tasks[0] = changed.tasks[0].copyWith({ QStringLiteral("Other"), {}, {}, {}, {} });
    session.commit(changed);
    EXPECT_TRUE(session.hasChanges());
    changed.tasks[0] = changed.tasks[0].copyWith({ QStringLiteral("Send notes"), {}, {}, {}, {} });
    session.commit(changed);
    EXPECT_FALSE(session.hasChanges());
    // Completion is not what the dialog compares.
    changed.tasks[0] = changed.tasks[0].copyWith({ {}, {}, {}, {}, true });
    session.commit(changed);
    EXPECT_FALSE(session.hasChanges());
}

TEST(MinutesEditorSession, AnEditorEditKeepsTheDialogChangedUntilARecomputation)
{
    const MeetingMinutesEditableDocument document = sessionDocument();
    MeetingMinutesEditorSession session(document);
    // The mark outweighs the comparison here: the callback returns unedited text, and the session
    // still asks.
    session.markEditorEdited();
    EXPECT_EQ(session.requestClose([&] { return unedited(document); }), MeetingMinutesEditorSession::CloseDecision::confirmDiscard);
}

TEST(MinutesEditorSession, ASecondSaveWhileSavingIsRefused)
{
    const MeetingMinutesEditableDocument document = sessionDocument();
    MeetingMinutesEditorSession session(document);
    EXPECT_TRUE(session.beginSave([&] { return unedited(document); }));
    EXPECT_FALSE(session.interactive());
    EXPECT_FALSE(session.beginSave([&] { return unedited(document); }));
    session.endSave();
    EXPECT_TRUE(session.interactive());
    // The session's document has taken over the callback's text, so it holds the rewritten table
    // and not the stored one.
    EXPECT_EQ(session.document().topicsMarkdown, unedited(document).second);
}
