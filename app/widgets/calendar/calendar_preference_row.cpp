/*
 * Lays out a settings row with a title above its description on one side, an optional control on
 * the other and an optional divider below.
 */
#include "widgets/calendar/calendar_preference_row.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

CalendarPreferenceRow::CalendarPreferenceRow(const QString &title, const QString &description, QWidget *control,
                                             bool dividerBelow, QWidget *parent)
    : QWidget(parent), m_control(control)
{
    const auto space = vexoSpace(parent ? parent : this);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout(); // owned by column
    const int inset = rounded(space.insetCard());
    row->setContentsMargins(inset, rounded(space.stackRelated()) + 4, inset, rounded(space.stackRelated()) + 4);
    row->setSpacing(rounded(space.groupDefault()));
    auto *texts = new QVBoxLayout(); // owned by row
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new VexoText(title, {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, this);
    m_description = new VexoText(description, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, this);
    // Long descriptions wrap and make the row taller instead of forcing it wider.
    m_description->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    // The texts take all the stretch, so the control keeps to the far end.
    row->addLayout(texts, 1);
    // The control may be null, and the texts then have the row to themselves. Otherwise the row
    // becomes its parent and deletes it along with itself.
    if (m_control) {
        m_control->setParent(this);
        row->addWidget(m_control, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    if (dividerBelow) {
        m_divider = new VexoDivider(Qt::Horizontal, std::nullopt, this);
        // Added to the column, which has no margins, rather than to the inset row, so the line
        // runs the full width.
        column->addWidget(m_divider);
    }
}

} // namespace vexo
