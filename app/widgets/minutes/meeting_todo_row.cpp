#include "widgets/minutes/meeting_todo_row.h"

#include "services/minutes/meeting_minutes_task_due_at.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_task_checkbox.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QHBoxLayout>

namespace vexo {

MeetingTodoRow::MeetingTodoRow(const MeetingTodoItem &item, bool busy, bool showDivider,
    std::function<void(const MeetingTodoItem &)> onToggle, QWidget *parent)
    : QWidget(parent)
    , m_divider(showDivider)
{
    setObjectName(QStringLiteral("meeting-todo-") + item.id);
    setMinimumHeight(static_cast<int>(vexoGeometry(this).minimumTarget()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(vexoSpace(this).stackRelated()));
    m_check = new MeetingMinutesTaskCheckbox(item.completed, !busy, [item, onToggle = std::move(onToggle)] {
        if (onToggle)
            onToggle(item);
    }, this);
    m_check->setObjectName(QStringLiteral("meeting-todo-check-") + item.id);
    row->addWidget(m_check, 0, Qt::AlignTop);
    VexoText::Options eventStyle { VexoTextVariant::caption, item.completed ? VexoTextTone::primary : VexoTextTone::secondary };
    auto *event = new VexoText(item.event, eventStyle, this);
    event->setWordWrap(true);
    row->addWidget(event, 1);

    const QString assignee = item.assignee.trimmed();
    const QString due = MeetingMinutesTaskDueAt::formatDetailDisplay(item.datetime, minutesLocaleName(this));
    m_meta = assignee.isEmpty() || due.isEmpty() ? assignee + due : assignee + QStringLiteral(" · ") + due;
    if (!m_meta.isEmpty()) {
        VexoText::Options meta { VexoTextVariant::caption, VexoTextTone::tertiary };
        meta.maxLines = 1;
        meta.ellipsis = true;
        row->addWidget(new VexoText(m_meta, meta, this));
    }
}

void MeetingTodoRow::paintEvent(QPaintEvent *)
{
    if (m_divider)
        paintMinutesRowDivider(this);
}

} // namespace vexo
