/*
 * Stacks a section label over word-wrapped text, all in the constructor; the trimmed body is both
 * what is tested for blankness and what is shown.
 */
#include "widgets/calendar/schedule_text_card.h"

#include "widgets/base/vexo_text.h"

#include <QVBoxLayout>

namespace vexo {

ScheduleTextCard::ScheduleTextCard(const QString &title, const QString &body, QWidget *parent) : QWidget(parent)
{
    const QString text = body.trimmed();
    if (text.isEmpty()) {
        // The early return leaves no layout, and the zero height holds even if something shows the
        // widget later.
        setFixedHeight(0);
        hide();
        return;
    }
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VexoSectionLabel(title, 24, 8, this));
    auto *shown = new VexoText(text, {.variant = VexoTextVariant::body, .lineHeight = kScheduleTextLineHeight}, this);
    shown->setWordWrap(true);
    shown->setContentsMargins(4, 0, 4, 0);
    column->addWidget(shown);
}

} // namespace vexo
