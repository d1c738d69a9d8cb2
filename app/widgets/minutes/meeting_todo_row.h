#pragma once

#include "models/meeting_detail_parts.h"

#include <QWidget>

#include <functional>

namespace vexo {

class MeetingMinutesTaskCheckbox;

// One action item in the read-only minutes: the done mark (disabled while its change is being
// sent), the description, and the assignee and due date when there are any.
class MeetingTodoRow : public QWidget
{
    Q_OBJECT

public:
    MeetingTodoRow(const MeetingTodoItem &item, bool busy, bool showDivider, std::function<void(const MeetingTodoItem &)> onToggle,
        QWidget *parent = nullptr);

    [[nodiscard]] MeetingMinutesTaskCheckbox *checkbox() const { return m_check; }
    // The assignee and due date as shown ("" when neither).
    [[nodiscard]] QString metaText() const { return m_meta; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MeetingMinutesTaskCheckbox *m_check = nullptr;
    QString m_meta;
    bool m_divider;
};

} // namespace vexo
