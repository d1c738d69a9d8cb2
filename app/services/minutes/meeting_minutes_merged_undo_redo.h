#pragma once

#include "services/minutes/minutes_clock.h"
#include "services/minutes/minutes_editor_state.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// What the history needs of the view of one editor slot.
struct MeetingMinutesEditorFocusHooks
{
    std::function<void()> unfocus; // takes the keyboard focus away from the slot's editor
    std::function<void()> focus; // gives it the focus unless it has it
};

// One undo and one redo history over the overview and topics editors: it keeps only the order
// in which the editors' history items were sealed, and asks the right editor to undo or redo.
// The single-editor dialogs pass the same editor twice. Main thread only.
class MeetingMinutesMergedUndoRedo : public QObject
{
    Q_OBJECT

public:
    // Quiet time after an editor's last recorded change; longer than its own sealing delay.
    static constexpr qint64 quietMs = 60;

    MeetingMinutesMergedUndoRedo(MinutesEditorState &overview, MinutesEditorState &topics, MinutesClock &clock,
        QObject *parent = nullptr);
    ~MeetingMinutesMergedUndoRedo() override;

    void setFocusHooks(MeetingMinutesEditorFocusHooks overview, MeetingMinutesEditorFocusHooks topics);

    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    void undo();
    void redo();
    // Cancels pending quiet timers and stops following the editors.
    void dispose();

signals:
    void changed();

private:
    enum Slot { overviewSlot = 0, topicsSlot = 1 };

    void onTransaction(MinutesEditorState *editor, MinutesApplyOptions options);
    void scheduleSealRecord(MinutesEditorState *editor);
    void tryRecordSealed(MinutesEditorState *editor);
    void resyncRecorded(MinutesEditorState *editor);
    void clearGlobalRedo();
    void releaseAndUnfocusOther(MinutesEditorState *picked);
    void focusEditor(MinutesEditorState *editor);
    [[nodiscard]] MinutesEditorState *pickForUndo();
    [[nodiscard]] MinutesEditorState *pickForRedo();
    [[nodiscard]] Slot slotOf(const MinutesEditorState *editor) const;
    [[nodiscard]] MinutesEditorState *other(const MinutesEditorState *editor) const;

    MinutesEditorState *m_overview;
    MinutesEditorState *m_topics;
    MinutesClock &m_clock;
    std::array<MeetingMinutesEditorFocusHooks, 2> m_hooks;
    QList<MinutesEditorState *> m_undoOrder;
    QList<MinutesEditorState *> m_redoOrder;
    MinutesEditorState *m_lastEdited = nullptr;
    std::array<std::optional<quint64>, 2> m_recorded;
    std::array<std::unique_ptr<MinutesClockTimer>, 2> m_sealTimers;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_redoing = false;
};

// Drops a table's editing state: a selection inside a table goes.
void clearTableEditingChrome(MinutesEditorState &state);
// Drops the editor's selection altogether (the other editor of the dialog is being worked on).
void releaseEditorEditingState(MinutesEditorState &state);

} // namespace vexo
