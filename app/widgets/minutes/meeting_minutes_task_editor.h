#pragma once

#include "services/minutes/meeting_minutes_editable_document.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vexo {

class MinutesTaskEditRow;

// The action items of the minutes editor: one row per task (done mark, description, assignee,
// due date, delete) and an add button. It owns no data: every edit reports the whole new list,
// and the list it is given back is shown without disturbing the row being typed in.
class MeetingMinutesTaskEditor : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingMinutesTaskEditor(QList<MeetingMinutesEditableTask> tasks, QWidget *parent = nullptr);
    ~MeetingMinutesTaskEditor() override;

    void setTasks(const QList<MeetingMinutesEditableTask> &tasks);
    [[nodiscard]] const QList<MeetingMinutesEditableTask> &tasks() const { return m_tasks; }
    // Today for the due-date picker; tests fix it.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

signals:
    void changed(const QList<vexo::MeetingMinutesEditableTask> &tasks);
    // A field of a row took the focus, or its due date is being picked.
    void fieldFocused();

private:
    void rebuild();
    void changeAt(int index, const MeetingMinutesEditableTask &task);
    void removeAt(int index);
    void add();

    QList<MeetingMinutesEditableTask> m_tasks;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_gap = nullptr;
    QHash<QString, MinutesTaskEditRow *> m_rowById;
    std::function<QDate()> m_today;
};

} // namespace vexo
