#pragma once

#include "services/minutes/meeting_minutes_editor_session.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace vexo {

class MeetingMinutesEditorHeader;
class MeetingMinutesMergedUndoRedo;
class MeetingMinutesSectionEditor;
class MeetingMinutesTaskEditor;
class MinutesClock;
class MinutesEditorState;
class MeetingMinutesEditorTitleBar;
class VexoDialogRoute;

// The minutes editor: overview and topics in two section editors under one merged history, the
// tasks below them, a toolbar, and the save and discard rules of its session. It lives in a
// dialog route and closes it with the result (true after a save). Main thread only.
class MeetingMinutesEditorDialog : public QWidget
{
    Q_OBJECT

public:
    // Completes with true when the edited document was saved; must not throw.
    using SaveCallback = std::function<QCoro::Task<bool>(MeetingMinutesEditableDocument)>;

    struct Options
    {
        MeetingMinutesEditableDocument document;
        MeetingMinutesSectionId initialSection = MeetingMinutesSectionId::overview;
        QString title;
        SaveCallback onSave;
        // The history's time; the steady clock when absent.
        MinutesClock *clock = nullptr;
    };

    MeetingMinutesEditorDialog(Options options, std::function<void(bool)> close, QWidget *parent = nullptr);
    ~MeetingMinutesEditorDialog() override;

    [[nodiscard]] const MeetingMinutesEditorSession &session() const { return m_session; }
    [[nodiscard]] MeetingMinutesSectionId focusSection() const { return m_focus; }
    [[nodiscard]] MeetingMinutesSectionEditor *overviewSection() const { return m_overviewSection; }
    [[nodiscard]] MeetingMinutesSectionEditor *topicsSection() const { return m_topicsSection; }
    [[nodiscard]] MeetingMinutesTaskEditor *taskEditor() const { return m_tasks; }
    [[nodiscard]] MeetingMinutesEditorHeader *header() const { return m_header; }
    [[nodiscard]] MeetingMinutesMergedUndoRedo &history() const { return *m_history; }

    void handleSave();
    void handleClose();
    void continueEditing();
    void discardAndClose();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout(const QString &title);
    void setFocusSection(MeetingMinutesSectionId section);
    // The keyboard focus into the section's editor (none for the tasks).
    void focusSectionEditor(MeetingMinutesSectionId section);
    void runOnActiveEditor(void (*command)(MinutesEditorState &));
    void undo();
    void redo();
    void releaseTableState();
    void refreshChrome();
    void showDiscard(bool shown);
    void focusInitialSection();
    [[nodiscard]] std::pair<QString, QString> editorsMarkdown() const;

    MeetingMinutesEditorSession m_session;
    SaveCallback m_onSave;
    std::function<void(bool)> m_close;
    std::unique_ptr<MinutesClock> m_ownClock;
    MinutesClock *m_clock = nullptr;
    std::unique_ptr<MinutesEditorState> m_overview;
    std::unique_ptr<MinutesEditorState> m_topics;
    std::unique_ptr<MeetingMinutesMergedUndoRedo> m_history;
    MeetingMinutesSectionId m_focus;
    MeetingMinutesEditorHeader *m_header = nullptr;
    MeetingMinutesSectionEditor *m_overviewSection = nullptr;
    MeetingMinutesSectionEditor *m_topicsSection = nullptr;
    MeetingMinutesTaskEditor *m_tasks = nullptr;
    MeetingMinutesEditorTitleBar *m_titleBar = nullptr;
    QScrollArea *m_body = nullptr;
    QWidget *m_discard = nullptr;
    bool m_closed = false;
};

// Shows the minutes editor over the context's window: not dismissed by the barrier, 980 wide,
// at most 680 and 0.92 of the window high. onResult gets true after a save, false otherwise.
VexoDialogRoute *showMeetingMinutesEditorDialog(QWidget *context, MeetingMinutesEditorDialog::Options options,
    std::function<void(bool)> onResult);

} // namespace vexo
