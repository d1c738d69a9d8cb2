#pragma once

#include "services/minutes/meeting_minutes_editor_session.h"

#include <QWidget>

#include <functional>

namespace vexo {

class MeetingMinutesMergedUndoRedo;
class MinutesEditorState;
class VexoButton;
class VexoIconButton;
class VexoPopover;

// The minutes editor's toolbar: undo and redo, the paragraph style menu, indent and outdent,
// the two list kinds and the table menu, acting on the section that has the focus. The single
// editor dialogs pass their editor twice. Main thread only.
class MeetingMinutesEditorHeader : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<void()> body;
        std::function<void()> heading1;
        std::function<void()> heading2;
        std::function<void()> outdent;
        std::function<void()> indent;
        std::function<void()> bulletList;
        std::function<void()> orderedList;
        // After the table menu inserted a table into the active editor.
        std::function<void()> tableInserted;
        // Gives the keyboard focus back to the active editor: a menu opened by a click takes it,
        // and typing after one of its commands must reach the editor.
        std::function<void()> refocusEditor;
    };

    MeetingMinutesEditorHeader(MinutesEditorState &overview, MinutesEditorState &topics, MeetingMinutesMergedUndoRedo &history,
        Actions actions, QWidget *parent = nullptr);

    void setFocusSection(MeetingMinutesSectionId section);
    void setInteractive(bool interactive);
    // Re-reads what each control allows.
    void refresh();

    // The editor the toolbar acts on, or null while the tasks have the focus.
    [[nodiscard]] MinutesEditorState *activeEditor() const;
    [[nodiscard]] QString styleLabel() const;

private:
    [[nodiscard]] VexoIconButton *iconButton(const char *asset, const QString &label, const char *key);
    void enable(VexoIconButton *button, bool enabled, const std::function<void()> &action) const;
    void refocusEditor() const;

    MinutesEditorState &m_overview;
    MinutesEditorState &m_topics;
    MeetingMinutesMergedUndoRedo &m_history;
    Actions m_actions;
    MeetingMinutesSectionId m_section = MeetingMinutesSectionId::overview;
    bool m_interactive = true;
    VexoIconButton *m_undo = nullptr;
    VexoIconButton *m_redo = nullptr;
    VexoIconButton *m_outdent = nullptr;
    VexoIconButton *m_indent = nullptr;
    VexoIconButton *m_bullet = nullptr;
    VexoIconButton *m_ordered = nullptr;
    VexoButton *m_styleTrigger = nullptr;
    VexoPopover *m_styleMenu = nullptr;
    VexoButton *m_tableTrigger = nullptr;
    VexoPopover *m_tableMenu = nullptr;
};

} // namespace vexo
