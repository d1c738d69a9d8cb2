#pragma once

#include "services/minutes/meeting_minutes_editable_document.h"

#include <functional>

namespace vexo {

// The sections of the minutes editor, in their order on screen.
enum class MeetingMinutesSectionId { overview, topics, tasks };

// What the minutes editor dialog decides about its document: whether it changed, what closing
// does, and the course of a save. No widgets; the dialog draws from it.
class MeetingMinutesEditorSession
{
public:
    enum class CloseDecision { close, confirmDiscard };

    // The baseline is the document as the editors write it back unedited, so that opening and
    // closing without edits never counts as a change.
    explicit MeetingMinutesEditorSession(const MeetingMinutesEditableDocument &document);

    [[nodiscard]] const MeetingMinutesEditableDocument &document() const { return m_document; }
    [[nodiscard]] const MeetingMinutesEditableDocument &baseline() const { return m_baseline; }
    [[nodiscard]] bool hasChanges() const { return m_hasChanges; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool showDiscard() const { return m_showDiscard; }
    // The save and close buttons and the toolbar act only while this holds.
    [[nodiscard]] bool interactive() const { return !m_saving && !m_showDiscard; }

    // A new working copy (the task editor's list); changed is recomputed.
    void commit(const MeetingMinutesEditableDocument &document);
    // An edit in one of the section editors.
    void markEditorEdited() { m_hasChanges = true; }
    // The editors' current Markdown into the working copy; changed is recomputed.
    void syncMarkdown(const QString &overviewMarkdown, const QString &topicsMarkdown);

    // The close button: unchanged documents close, changed ones ask first. currentMarkdown gives
    // the editors' overview and topics Markdown.
    CloseDecision requestClose(const std::function<std::pair<QString, QString>()> &currentMarkdown);
    void continueEditing() { m_showDiscard = false; }

    // The save button: false while a save runs; otherwise the working copy is synchronised and
    // the save begins.
    bool beginSave(const std::function<std::pair<QString, QString>()> &currentMarkdown);
    void endSave() { m_saving = false; }

    // Equal overview and topics Markdown and, position by position, tasks with equal event,
    // assignee and due date.
    [[nodiscard]] static bool documentsEqual(const MeetingMinutesEditableDocument &a, const MeetingMinutesEditableDocument &b);

private:
    MeetingMinutesEditableDocument m_baseline;
    MeetingMinutesEditableDocument m_document;
    bool m_hasChanges = false;
    bool m_saving = false;
    bool m_showDiscard = false;
};

} // namespace vexo
