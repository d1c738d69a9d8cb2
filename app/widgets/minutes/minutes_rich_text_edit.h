#pragma once

#include "widgets/minutes/minutes_editor_binding.h"

#include <QTextEdit>

#include <functional>
#include <memory>

class QMenu;

namespace vexo {

class MeetingMinutesMergedUndoRedo;

// The QTextEdit of one minutes section: caret, input methods, selection and wrapping are Qt's;
// the keys that change structure (undo and redo across both sections, Tab in lists and tables,
// Enter in cells and headings, the clipboard as minutes Markdown) go through the minutes state.
// It never scrolls itself: its host gives it the height of its content. Main thread only.
class MinutesRichTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    MinutesRichTextEdit(MinutesEditorState &state, MeetingMinutesMergedUndoRedo &history, MinutesTextDocumentStyle style,
        QWidget *parent = nullptr);
    ~MinutesRichTextEdit() override;

    [[nodiscard]] MinutesEditorBinding &binding() const { return *m_binding; }
    [[nodiscard]] MinutesEditorState &state() const { return m_binding->state(); }
    void setTextStyle(const MinutesTextDocumentStyle &style);
    // Height of the laid-out content.
    [[nodiscard]] int contentHeight() const;
    // The height that shows the whole content: the window's style gives the field a border and
    // padding around the viewport.
    [[nodiscard]] int heightForContent() const;
    // The row and column menus of the table under the caret, built for the given line; null
    // without a table there.
    [[nodiscard]] std::unique_ptr<QMenu> tableLineMenu(bool row);
    // Where the row and column handles of the table under the caret are drawn (empty without one).
    [[nodiscard]] QRect rowHandleRect() const;
    [[nodiscard]] QRect columnHandleRect() const;

signals:
    // A handle's menu has opened; it deletes itself when closed.
    void tableMenuShown(QMenu *menu);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

public:
    // The clipboard as minutes Markdown in plain text, whichever way a copy or paste comes in.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    bool handleTableKey(QKeyEvent *event);
    bool handleEnter(QKeyEvent *event);
    void moveToCell(int step);
    void openTableMenu(bool row, const QPoint &at);
    [[nodiscard]] QRect cellRect(int row, int column) const;

    MeetingMinutesMergedUndoRedo &m_history;
    MinutesEditorBinding *m_binding = nullptr;
    MinutesTextDocumentStyle m_style;
};

} // namespace vexo
