#pragma once

#include "services/minutes/meeting_minutes_editable_document.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {

class MeetingMinutesTaskCheckbox;
class VexoIconButton;

// One editable action item: done mark, description, assignee, due date and delete. Reports the
// changed task; a task given back keeps the caret of the field being typed in.
class MinutesTaskEditRow : public QWidget
{
public:
    struct Callbacks
    {
        std::function<void(const MeetingMinutesEditableTask &)> changed;
        std::function<void()> remove;
        std::function<void()> focused;
        std::function<QDate()> today;
    };

    static constexpr int assigneeMaxLength = 32;

    MinutesTaskEditRow(const MeetingMinutesEditableTask &task, Callbacks callbacks, QWidget *parent = nullptr);

    void setTask(const MeetingMinutesEditableTask &task);
    [[nodiscard]] const MeetingMinutesEditableTask &task() const { return m_task; }
    void setShowDivider(bool show);
    // What choosing a day in the picker does.
    void pickDueDate(const QDate &date);
    // Opens the picker on the due date (today when the value holds no date).
    void openDatePicker();
    // Puts the caret in the event field, so typing goes into this row.
    void focusEvent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void alignFields();
    void showDue();
    void showTextColours();

    MeetingMinutesEditableTask m_task;
    Callbacks m_callbacks;
    MeetingMinutesTaskCheckbox *m_check = nullptr;
    QLineEdit *m_event = nullptr;
    QLineEdit *m_assignee = nullptr;
    QLabel *m_separator = nullptr;
    QPushButton *m_due = nullptr;
    VexoIconButton *m_delete = nullptr;
    bool m_divider = false;
};

} // namespace vexo
