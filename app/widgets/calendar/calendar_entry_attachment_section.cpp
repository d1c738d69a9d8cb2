/*
 * Turns a list of attachment items into rows, once, in the constructor. A change in the list or in
 * an item's state therefore needs a new section; the one update made in place is an upload's
 * progress, which finds its bar by object name. Presses go out through the callbacks in the stored
 * inputs, with the item's id as the key.
 */
#include "widgets/calendar/calendar_entry_attachment_section.h"

#include "theme/vexo_theme_scope.h"
#include "utils/calendar_entry_option_label.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

CalendarEntryAttachmentSection::CalendarEntryAttachmentSection(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("calendar-entry-attachments"));
    // The parent, when there is one, supplies theme and texts; buildAttachmentRow makes the same
    // choice.
    const QWidget *scope = parent ? parent : this;
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int gap = rounded(vexoSpace(scope).inlineTight());
    for (const CalendarEntryAttachmentItem &item : m_inputs.items) {
        column->addWidget(buildAttachmentRow(item));
        column->addSpacing(gap);
    }
    if (!m_inputs.onPick)
        return;
    const S s = windowTexts(scope);
    // A full section keeps the button, but inactive and without a callback. With maxCount 3, two
    // items leave it usable and three do not.
    const bool room = m_inputs.items.size() < m_inputs.maxCount;
    auto *add = new VexoButton(s.calendarUploadAttachment(), room ? m_inputs.onPick : std::function<void()>(),
                               {.variant = room ? VexoButtonVariant::secondary : VexoButtonVariant::inactive,
                                .size = VexoControlSize::sm},
                               this);
    add->setObjectName(QStringLiteral("calendar-entry-add-attachment"));
    auto *plus = new VexoIcon(QStringLiteral("assets/icons/vexo/plus.svg"), add); // owned by add
    plus->setObjectName(QStringLiteral("calendar-entry-add-attachment-icon"));
    plus->setSize(14);
    add->setLeading(plus);
    column->addWidget(add, 0, Qt::AlignLeading);
}

// Builds the row for one item in its present state. An uploading item gets a progress bar;
// otherwise the second line is the error text or the file size. The id is part of the object
// names, so ids must be unique within the section.
QWidget *CalendarEntryAttachmentSection::buildAttachmentRow(const CalendarEntryAttachmentItem &item)
{
    const QWidget *scope = parentWidget() ? parentWidget() : this;
    const S s = windowTexts(scope);
    const auto &colors = vexo(scope);
    // A flat row: the card's fill and corners without its depth, which a tight gap would cut.
    auto *row = new VexoSurface(
        {.variant = VexoSurfaceVariant::card, .radius = vexoShape(scope).containerCard(), .shadow = false}, this);
    row->setObjectName(QStringLiteral("calendar-entry-attachment-%1").arg(item.id));
    auto *content = new QWidget(row);
    auto *line = new QHBoxLayout(content); // owned by content
    line->setContentsMargins(0, 0, 0, 0);
    auto *file = new VexoIcon(QStringLiteral("assets/icons/vexo/filetype-file.svg"), content);
    file->setObjectName(QStringLiteral("calendar-entry-attachment-icon-%1").arg(item.id));
    file->setSize(18);
    file->setColor(item.error ? colors.statusDanger : colors.textSecondary);
    line->addWidget(file, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout(); // owned by line
    texts->addWidget(new VexoText(item.name, {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true},
                                  content));
    if (item.isUploading) {
        auto *bar = new VexoProgress({.value = item.progress}, content);
        bar->setObjectName(QStringLiteral("calendar-entry-attachment-progress-%1").arg(item.id));
        texts->addWidget(bar);
    } else {
        // An error that is set but empty means a failure without a message of its own and gets the
        // general wording; no error at all shows the size.
        const QString caption = item.error ? (item.error->isEmpty() ? s.calendarAttachmentUploadFailed() : *item.error)
                                           : formatFileSize(item.size);
        texts->addWidget(new VexoText(caption, {.variant = VexoTextVariant::caption,
                                                .tone = item.error ? VexoTextTone::danger : VexoTextTone::secondary},
                                      content));
    }
    line->addLayout(texts, 1);
    // Retry needs both a failed item and a callback, so a section without onRetry shows the error
    // alone.
    if (item.error && m_inputs.onRetry) {
        // The id is copied into the callback because item is a reference that need not outlive
        // this call.
        auto *retry = new VexoIconButton(QStringLiteral("assets/icons/vexo/refresh.svg"), s.calendarRetry(),
                                         [this, id = item.id] { m_inputs.onRetry(id); }, {.size = VexoControlSize::xs},
                                         content);
        retry->setObjectName(QStringLiteral("calendar-entry-attachment-retry-%1").arg(item.id));
        retry->setToolTip(s.calendarRetry());
        line->addWidget(retry);
    }
    auto *remove = new VexoIconButton(QStringLiteral("assets/icons/vexo/close.svg"), s.calendarRemove(),
                                      [this, id = item.id] {
                                          // The remove button is on every row, whatever its state;
                                          // without onRemove a press does nothing.
                                          if (m_inputs.onRemove)
                                              m_inputs.onRemove(id);
                                      },
                                      {.size = VexoControlSize::xs}, content);
    remove->setObjectName(QStringLiteral("calendar-entry-attachment-remove-%1").arg(item.id));
    remove->setToolTip(s.calendarRemove());
    line->addWidget(remove);
    row->setChild(content);
    return row;
}

// Relies on the object name given to the bar in buildAttachmentRow, so the two patterns must
// change together. An unknown id, or an item that was not uploading when the rows were built, has
// no bar and is ignored.
void CalendarEntryAttachmentSection::showUploadProgress(quint64 id, double progress)
{
    if (auto *bar = findChild<VexoProgress *>(QStringLiteral("calendar-entry-attachment-progress-%1").arg(id)))
        bar->setValue(progress);
}

} // namespace vexo
