#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class MeetingMinutesDiscardOverlay;
class MeetingMinutesEditorHeader;
class MeetingMinutesEditorTitleBar;
class MeetingMinutesMergedUndoRedo;
class MeetingMinutesSectionEditor;
class MinutesClock;
class MinutesEditorState;
class VexoDialogRoute;

// Edits one template note's Markdown in a single section editor with the minutes toolbar and
// history. Whether the note changed is decided by its Markdown alone, compared with the note as
// the editor writes it back unedited, so an untouched note is never sent again. Main thread only.
class MeetingTemplateNoteEditorDialog : public QWidget
{
    Q_OBJECT

public:
    // Completes with true when the Markdown was stored; must not throw.
    using SaveCallback = std::function<QCoro::Task<bool>(QString)>;

    struct Options
    {
        QString markdown;
        QString title;
        SaveCallback onSave;
        MinutesClock *clock = nullptr; // the steady clock when absent
    };

    MeetingTemplateNoteEditorDialog(Options options, std::function<void(bool)> close, QWidget *parent = nullptr);
    ~MeetingTemplateNoteEditorDialog() override;

    [[nodiscard]] MeetingMinutesSectionEditor *section() const { return m_section; }
    [[nodiscard]] bool hasEdits() const;
    [[nodiscard]] bool saving() const { return m_saving; }

    void handleSave();
    void handleClose();
    void continueEditing();
    void discardAndClose();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void runOnEditor(void (*command)(MinutesEditorState &));
    void showDiscard(bool shown);
    void refreshChrome();
    void finish(bool result);
    [[nodiscard]] QString currentMarkdown() const;

    QString m_baseline;
    SaveCallback m_onSave;
    std::function<void(bool)> m_close;
    std::unique_ptr<MinutesClock> m_ownClock;
    std::unique_ptr<MinutesEditorState> m_state;
    std::unique_ptr<MeetingMinutesMergedUndoRedo> m_history;
    MeetingMinutesEditorTitleBar *m_titleBar = nullptr;
    MeetingMinutesEditorHeader *m_header = nullptr;
    MeetingMinutesSectionEditor *m_section = nullptr;
    MeetingMinutesDiscardOverlay *m_discard = nullptr;
    bool m_saving = false;
    bool m_confirming = false;
    bool m_closed = false;
};

// Shows the note editor like the minutes editor; onResult gets true after a save (or "done"
// with nothing changed) and false when closed without saving.
VexoDialogRoute *showMeetingTemplateNoteEditorDialog(QWidget *context, MeetingTemplateNoteEditorDialog::Options options,
    std::function<void(bool)> onResult);

} // namespace vexo
