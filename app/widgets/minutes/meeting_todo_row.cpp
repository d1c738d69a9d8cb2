/*
 * Lays out one task as mark, description and optional details, and later updates those widgets in
 * place rather than building a new row. The constructor makes the mark first, because the top
 * offset of both texts is computed from it. Afterwards a caller asks canTake and then calls
 * takeState, which compares the new item with m_item and touches the parts that differ. A click on
 * the mark hands m_item to the callback; the row stores no new state until takeState brings one.
 */
#include "widgets/minutes/meeting_todo_row.h"

#include "services/minutes/meeting_minutes_task_due_at.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_task_checkbox.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// The texts stand at the row's top, their first line level with the mark, in a row taller than
// them and for a task that wraps alike (centred in the row, a one-line task sat below its mark).
constexpr Qt::Alignment kTextAlign = Qt::AlignLeft | Qt::AlignTop;

VexoText::Options eventStyle(bool completed)
{
    VexoText::Options options { VexoTextVariant::caption, completed ? VexoTextTone::primary : VexoTextTone::secondary };
    options.textAlign = kTextAlign;
    return options;
}

// Centres a text's first line on the mark's height.
void levelWithMark(VexoText *text, const QWidget *mark)
{
    // A 24-pixel mark beside an 18-pixel line gives (24 - 18) / 2 = 3 pixels of top margin. A line
    // taller than the mark would give a negative offset, which is raised to 0.
    const int offset = std::max(0, int(std::lround((mark->sizeHint().height() - text->lineHeight()) / 2)));
    text->setContentsMargins(0, offset, 0, 0);
}

} // namespace

MeetingTodoRow::MeetingTodoRow(const MeetingTodoItem &item, bool busy, bool showDivider,
    std::function<void(const MeetingTodoItem &)> onToggle, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_divider(showDivider)
{
    setObjectName(QStringLiteral("meeting-todo-") + item.id);
    setMinimumHeight(static_cast<int>(vexoGeometry(this).minimumTarget()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(vexoSpace(this).stackRelated()));
    // The row's item as it stands now: a mark taken in place toggles from its new state.
    m_check = new MeetingMinutesTaskCheckbox(item.completed, !busy, [this, onToggle = std::move(onToggle)] {
        if (onToggle)
            onToggle(m_item);
    }, this);
    m_check->setObjectName(QStringLiteral("meeting-todo-check-") + item.id);
    row->addWidget(m_check, 0, Qt::AlignTop);
    m_event = new VexoText(item.event, eventStyle(item.completed), this);
    m_event->setWordWrap(true);
    levelWithMark(m_event, m_check);
    row->addWidget(m_event, 1, Qt::AlignTop);
    showMeta(item);
}

void MeetingTodoRow::showMeta(const MeetingTodoItem &item)
{
    const QString assignee = item.assignee.trimmed();
    const QString due = MeetingMinutesTaskDueAt::formatDetailDisplay(item.datetime, minutesLocaleName(this));
    // With one part empty the plain sum is just the other part, so no lone separator shows: "Ann"
    // and "" give "Ann", while "Ann" and "3 May" give "Ann · 3 May".
    m_meta = assignee.isEmpty() || due.isEmpty() ? assignee + due : assignee + QStringLiteral(" · ") + due;
    if (m_meta.isEmpty()) {
        // Deleting the widget also takes it out of the layout; the null pointer lets a later call
        // create it anew.
        delete m_metaText;
        m_metaText = nullptr;
        return;
    }
    if (m_metaText) {
        m_metaText->setText(m_meta);
        return;
    }
    VexoText::Options meta { VexoTextVariant::caption, VexoTextTone::tertiary };
    meta.maxLines = 1;
    meta.ellipsis = true;
    meta.textAlign = kTextAlign;
    m_metaText = new VexoText(m_meta, meta, this);
    levelWithMark(m_metaText, m_check);
    static_cast<QHBoxLayout *>(layout())->addWidget(m_metaText, 0, Qt::AlignTop);
    // A child created inside a row already on screen stays hidden until it is shown.
    if (isVisible())
        m_metaText->show();
}

bool MeetingTodoRow::canTake(const MeetingTodoItem &item) const
{
    // Equal ids are not enough: items that differ in isRecorderTodo count as different tasks.
    return item.id == m_item.id && item.isRecorderTodo == m_item.isRecorderTodo;
}

void MeetingTodoRow::takeState(const MeetingTodoItem &item, bool busy)
{
    if (item.completed != m_item.completed) {
        m_check->setDone(item.completed);
        m_event->setOptions(eventStyle(item.completed));
        // eventStyle says nothing about wrapping, so it is set again after the options are
        // replaced.
        m_event->setWordWrap(true);
    }
    if (item.event != m_item.event)
        m_event->setText(item.event);
    if (item.assignee != m_item.assignee || item.datetime != m_item.datetime)
        showMeta(item);
    m_check->setEnabledFlag(!busy);
    // Stored last, since the comparisons above need the old values.
    m_item = item;
}

void MeetingTodoRow::paintEvent(QPaintEvent *)
{
    if (m_divider)
        paintMinutesRowDivider(this);
}

} // namespace vexo
