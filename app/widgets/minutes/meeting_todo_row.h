#pragma once

#include "models/meeting_detail_parts.h"

#include <QWidget>

#include <functional>

namespace vexo {

class MeetingMinutesTaskCheckbox;
class VexoText;

// One action item in the read-only minutes: the done mark (disabled while its change is being
// sent), the description, and the assignee and due date when there are any.
class MeetingTodoRow : public QWidget
{
    Q_OBJECT

public:
    MeetingTodoRow(const MeetingTodoItem &item, bool busy, bool showDivider, std::function<void(const MeetingTodoItem &)> onToggle,
        QWidget *parent = nullptr);

    [[nodiscard]] MeetingMinutesTaskCheckbox *checkbox() const { return m_check; }
    [[nodiscard]] const MeetingTodoItem &item() const { return m_item; }
    // Whether the item differs from the row's only in its done mark, which the row takes in place;
    // a new text, assignee or due date needs a new row.
    [[nodiscard]] bool canTake(const MeetingTodoItem &item) const;
    // A new done mark and busy state, for an item the row can take.
    void takeState(const MeetingTodoItem &item, bool busy);
    // The assignee and due date as shown ("" when neither).
    [[nodiscard]] QString metaText() const { return m_meta; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MeetingTodoItem m_item;
    MeetingMinutesTaskCheckbox *m_check = nullptr;
    VexoText *m_event = nullptr;
    QString m_meta;
    bool m_divider;
};

} // namespace vexo
