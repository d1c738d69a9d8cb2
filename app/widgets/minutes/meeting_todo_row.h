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
    // Whether the item is the row's own (the same task), which the row then shows in place: its
    // done mark, text, assignee and due date.
    [[nodiscard]] bool canTake(const MeetingTodoItem &item) const;
    // A new state of the row's task and whether its change is being sent, for an item the row can take.
    void takeState(const MeetingTodoItem &item, bool busy);
    // The assignee and due date as shown ("" when neither).
    [[nodiscard]] QString metaText() const { return m_meta; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showMeta(const MeetingTodoItem &item);

    MeetingTodoItem m_item;
    MeetingMinutesTaskCheckbox *m_check = nullptr;
    VexoText *m_event = nullptr;
    QString m_meta;
    VexoText *m_metaText = nullptr; // none while there is no meta text
    bool m_divider;
};

} // namespace vexo
