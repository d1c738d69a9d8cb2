#pragma once

#include <QTimer>
#include <QWidget>

namespace vexo {

class MeetingMinutesMergedUndoRedo;
class MinutesEditorState;
class MinutesRichTextEdit;

// One Markdown section of the minutes as an inline editor exactly as tall as its content (never
// below the minimum), with a strip under it that puts the caret on the last line. The editor
// state and the merged history belong to the dialog. Main thread only.
class MeetingMinutesSectionEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int footerHeight = 12;

    MeetingMinutesSectionEditor(MinutesEditorState &state, MeetingMinutesMergedUndoRedo &history, int minimumHeight = 120,
        QWidget *parent = nullptr);

    [[nodiscard]] MinutesRichTextEdit *edit() const { return m_edit; }
    [[nodiscard]] MinutesEditorState &state() const;
    // The footer tap: focus, then the caret after the last text, or a new paragraph after a
    // last block without text.
    void focusLastLine();
    // Takes the height of its content now instead of on the next height update (16 ms after a
    // resize): what is laid out below it stands where it will stay.
    void settleHeight();

signals:
    // A recorded change of the section (typing, a command, a paste, an undo or redo).
    void edited();
    // The section's editor took the keyboard focus.
    void focused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleHeightUpdate();
    void updateHeight();

    MinutesRichTextEdit *m_edit = nullptr;
    QWidget *m_footer = nullptr;
    int m_minimumHeight;
    QTimer m_heightTimer;
};

} // namespace vexo
