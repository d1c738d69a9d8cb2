/*
 * Shows one action item as a row of live fields and reports edits without applying them. An edit
 * builds a copy of m_task with the changed value and passes it to callbacks.changed; after
 * construction m_task is replaced only by setTask, so the owner has to hand the accepted task
 * back, or the next edit starts from the old values. setTask then brings the fields, the checkbox,
 * the colours and the due label in line with it. The changed and remove callbacks are called
 * without a check and must be set; focused and today may be empty.
 */
#include "widgets/minutes/minutes_task_edit_row.h"

#include "services/minutes/meeting_minutes_task_due_at.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/start_edge.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_task_checkbox.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <utility>

namespace vexo {

namespace {

QLineEdit *borderlessField(const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(hint);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    const VexoSpaceMetrics space = vexoSpace(parent);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: %1px %2px; }")
                             .arg(std::lround(space.stackRelated()))
                             .arg(std::lround(space.insetCard())));
    return field;
}

// The text the user sees is replaced only when the task brings something new, so that a value
// coming back from the parent never moves the caret of a field being typed in.
void syncField(QLineEdit *field, const QString &previous, const QString &next)
{
    // setText would put the caret at the end. Typing b after a reports ab; when ab comes back,
    // previous is a but the field already shows ab, so it is left alone. A task that repeats its
    // old value leaves the typed text alone too.
    if (next != previous && next != field->text())
        field->setText(next);
}

} // namespace

MinutesTaskEditRow::MinutesTaskEditRow(const MeetingMinutesEditableTask &task, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_task(task)
    , m_callbacks(std::move(callbacks))
{
    // The id is read once here and setTask does not rename the row, so a row should stay with the
    // task id it was built for.
    setObjectName(QStringLiteral("minutes-task-") + task.id);
    setMinimumHeight(static_cast<int>(vexoGeometry(this).minimumTarget()));
    const S texts = windowTexts(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(vexoSpace(this).inlineTight()));

    // The callback reads m_task when it runs, so it flips the state last given by setTask, not the
    // one at construction.
    m_check = new MeetingMinutesTaskCheckbox(task.completed, true, [this] {
        m_callbacks.changed(m_task.copyWith({ {}, {}, {}, {}, !m_task.completed }));
    }, this);
    m_check->setObjectName(QStringLiteral("minutes-task-check"));
    row->addWidget(m_check);
    row->addSpacing(static_cast<int>(vexoSpace(this).stackRelated()));

    m_event = borderlessField(texts.meetingMinutesTaskEvent(), this);
    m_event->setObjectName(QStringLiteral("minutes-task-event"));
    m_event->setText(task.event);
    // textEdited comes from user input and not from setText, so the updates made by setTask are
    // not reported back as edits.
    connect(m_event, &QLineEdit::textEdited, this, [this](const QString &text) { m_callbacks.changed(m_task.copyWith({ text, {}, {}, {}, {} })); });
    row->addWidget(m_event, 1);

    m_assignee = borderlessField(texts.meetingMinutesTaskAssigneePlaceholder(), this);
    m_assignee->setObjectName(QStringLiteral("minutes-task-assignee"));
    // Set before the text, so a longer stored name is cut for display: of 40 characters the field
    // shows 32, while m_task keeps the 40 until the user edits the field.
    m_assignee->setMaxLength(assigneeMaxLength);
    m_assignee->setMaximumWidth(88);
    m_assignee->setText(task.assignee);
    connect(m_assignee, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The second and the third value of the copy both take the typed text, so an edit here
        // keeps them equal.
        m_callbacks.changed(m_task.copyWith({ {}, text, text, {}, {} }));
    });
    row->addWidget(m_assignee);
    m_separator = new QLabel(QStringLiteral(" · "), this);
    row->addWidget(m_separator);

    m_due = new QPushButton(this);
    m_due->setObjectName(QStringLiteral("minutes-task-due"));
    m_due->setFlat(true);
    m_due->setCursor(Qt::PointingHandCursor);
    m_due->setAccessibleName(texts.meetingMinutesPickDueDate());
    connect(m_due, &QPushButton::clicked, this, &MinutesTaskEditRow::openDatePicker);
    row->addWidget(m_due);

    m_delete = new VexoIconButton(QStringLiteral("assets/icons/vexo/trash.svg"), texts.commonDelete(), [this] { m_callbacks.remove(); }, {}, this);
    m_delete->setObjectName(QStringLiteral("minutes-task-delete"));
    row->addWidget(m_delete);

    for (QWidget *field : { static_cast<QWidget *>(m_event), static_cast<QWidget *>(m_assignee) })
        field->installEventFilter(this);
    alignFields();
    // Set on each one: under a style sheet without a font a field would keep the application's font.
    const auto applyType = [this] {
        const QFont meta = vexoType(this).supportingCaption().toFont();
        for (QWidget *text : { static_cast<QWidget *>(m_event), static_cast<QWidget *>(m_assignee), static_cast<QWidget *>(m_separator),
                 static_cast<QWidget *>(m_due) })
            text->setFont(meta);
        showTextColours();
    };
    // Needs the event, assignee, separator and due widgets, so it runs once they are all built.
    applyType();
    VexoThemeScope::follow(this, applyType);
    showDue();
}

// A completed task draws its event in textPrimary and an open one in textSecondary, so setTask has
// to call this when the completed flag changes. The due button is not covered here: showDue
// colours it through its style sheet.
void MinutesTaskEditRow::showTextColours()
{
    // The fields draw with their own palette, not the theme: without these the application's text
    // colour would draw them dark on a dark surface.
    const VexoColors &colors = vexo(this);
    const QColor meta = colors.textTertiary.toQColor();
    const auto paint = [](QWidget *text, const QColor &ink, const QColor &hint) {
        QPalette palette = text->palette();
        // A line edit draws with Text and a label with WindowText; setting both lets one helper
        // serve the fields and the separator.
        palette.setColor(QPalette::Text, ink);
        palette.setColor(QPalette::WindowText, ink);
        palette.setColor(QPalette::PlaceholderText, hint);
        text->setPalette(palette);
    };
    paint(m_event, (m_task.completed ? colors.textPrimary : colors.textSecondary).toQColor(), meta);
    paint(m_assignee, meta, meta);
    paint(m_separator, meta, meta);
}

void MinutesTaskEditRow::alignFields()
{
    // Absolute edges of the window's direction: a field left to itself places its line by the
    // typed text's direction, so a Latin description sat far from the checkbox in a right-to-left
    // window. The text itself still reads in its own direction.
    const Qt::Alignment start = startEdgeAlignment(layoutDirection());
    // The end edge is the start edge of the opposite direction, so the assignee sits against the
    // separator that follows it.
    const Qt::Alignment end = startEdgeAlignment(isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
    m_event->setAlignment(start | Qt::AlignVCenter);
    m_assignee->setAlignment(end | Qt::AlignVCenter);
}

void MinutesTaskEditRow::setTask(const MeetingMinutesEditableTask &task)
{
    // Stored first, because showTextColours and showDue read m_task; the old task is kept to tell
    // which values are new.
    const MeetingMinutesEditableTask previous = std::exchange(m_task, task);
    syncField(m_event, previous.event, task.event);
    syncField(m_assignee, previous.assignee, task.assignee);
    m_check->setDone(task.completed);
    if (previous.completed != task.completed)
        showTextColours();
    showDue();
}

void MinutesTaskEditRow::setShowDivider(bool show)
{
    m_divider = show;
    update();
}

void MinutesTaskEditRow::showDue()
{
    const S texts = windowTexts(this);
    const QString shown = MeetingMinutesTaskDueAt::formatDetailDisplay(m_task.datetime, minutesLocaleName(this));
    m_due->setText(shown.isEmpty() ? texts.meetingMinutesPickDueDate() : shown);
    const VexoColors &colors = vexo(this);
    const QColor colour = (shown.isEmpty() ? colors.textTertiary : colors.textMeta).toQColor();
    // HexArgb keeps the colour's alpha, which the plain six-digit form would drop.
    m_due->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }").arg(colour.name(QColor::HexArgb)));
}

void MinutesTaskEditRow::pickDueDate(const QDate &date)
{
    if (!date.isValid())
        return;
    // The label does not change here; it follows when the owner passes the new task to setTask.
    m_callbacks.changed(m_task.copyWith({ {}, {}, {}, MeetingMinutesTaskDueAt::withPickedDate(m_task.datetime, date), {} }));
}

void MinutesTaskEditRow::focusEvent()
{
    // The focus change also passes through eventFilter, so callbacks.focused runs as it does for a
    // click into the field.
    m_event->setFocus(Qt::OtherFocusReason);
    m_event->setCursorPosition(m_event->text().size());
}

void MinutesTaskEditRow::openDatePicker()
{
    // The due button has no event filter, so its use is reported here.
    if (m_callbacks.focused)
        m_callbacks.focused();
    const QDate today = m_callbacks.today ? m_callbacks.today() : QDate::currentDate();
    auto *popup = new QCalendarWidget(this); // a popup child: it goes with the row
    popup->setObjectName(QStringLiteral("minutes-task-due-date-picker"));
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setSelectedDate(MeetingMinutesTaskDueAt::parseInitial(m_task.datetime, today));
    QPointer<MinutesTaskEditRow> row(this);
    connect(popup, &QCalendarWidget::clicked, popup, [row, popup](const QDate &date) {
        // WA_DeleteOnClose deletes the popup later, from the event loop, so it outlives this
        // handler; the row is checked after the close, before it is used.
        popup->close();
        if (row)
            row->pickDueDate(date);
    });
    // A popup is a window of its own, so it is placed in screen coordinates, at the lower left
    // corner of the due button.
    popup->move(m_due->mapToGlobal(QPoint(0, m_due->height())));
    popup->show();
}

bool MinutesTaskEditRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange && watched == m_event)
        alignFields(); // the window's language changed with the editor open
    if (event->type() == QEvent::FocusIn && m_callbacks.focused && (watched == m_event || watched == m_assignee))
        m_callbacks.focused();
    // The filter only listens: the event still goes on to the field, which needs FocusIn to show
    // its caret.
    return QWidget::eventFilter(watched, event);
}

void MinutesTaskEditRow::paintEvent(QPaintEvent *)
{
    if (m_divider)
        paintMinutesRowDivider(this);
}

} // namespace vexo
