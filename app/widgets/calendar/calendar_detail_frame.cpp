/*
 * Builds the two fixed parts of the inspector: a header bar driven by an options struct, and a
 * centred placeholder. Both take their sizes from the parent's theme while being built and their
 * wording from a bindWindowTexts callback, which is why several labels start out empty. Theme
 * changes are followed separately, by a repaint or by setting the icon's colour again.
 */
#include "widgets/calendar/calendar_detail_frame.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

// The options are kept as a member because the text callback still reads saveLabel after
// construction. The optional buttons stay null when they are not asked for, so later code must
// test them.
CalendarInspectorChrome::CalendarInspectorChrome(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setFixedHeight(56);
    const auto space = vexoSpace(parent ? parent : this);
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(rounded(space.insetCard()), 0, rounded(space.insetCard()), 0);
    row->setSpacing(0);
    m_title = new VexoText(m_options.title, {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold,
                                             .maxLines = 1, .ellipsis = true},
                           this);
    // An ignored width hint lets a long title shrink to whatever the buttons leave, instead of
    // widening the bar.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    const int gap = rounded(space.stackRelated());
    if (m_options.showSave) {
        m_save = new VexoButton(QString(), m_options.onSave,
                                {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, this);
        m_save->setObjectName(QStringLiteral("calendar-entry-submit"));
        row->addWidget(m_save);
        // The gap is added together with its button, so a bar without save or edit has no empty
        // space in its place.
        row->addSpacing(gap);
    }
    if (m_options.showEdit) {
        m_edit = new VexoButton(QString(), m_options.onEdit,
                                {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, this);
        m_edit->setObjectName(QStringLiteral("calendar-entry-edit"));
        row->addWidget(m_edit);
        row->addSpacing(gap);
    }
    m_close = new VexoIconButton(QStringLiteral("assets/icons/vexo/close.svg"), QString(), m_options.onClose,
                                 {.size = VexoControlSize::sm}, this);
    m_close->setObjectName(QStringLiteral("calendar-entry-close"));
    row->addWidget(m_close);
    bindWindowTexts(this, [this](const S &s) {
        // A caller's saveLabel wins over the standard wording and stays the same when the texts
        // change.
        if (m_save)
            m_save->setLabel(m_options.saveLabel.value_or(s.calendarSave()));
        if (m_edit)
            m_edit->setLabel(s.calendarEdit());
        m_close->setToolTip(s.calendarClose());
        m_close->setSemanticLabel(s.calendarClose());
    });
    VexoThemeScope::follow(this, [this] { update(); });
}

void CalendarInspectorChrome::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(vexo(this).borderDefault.toQColor());
    // Draws the bottom border on the last pixel row, y = 55 at the fixed height of 56.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

// Equal stretches above and below the content keep it centred vertically at any height.
CalendarInspectorEmptyState::CalendarInspectorEmptyState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-inspector-empty"));
    const auto space = vexoSpace(parent ? parent : this);
    auto *outer = new QVBoxLayout(this); // owned by this
    const int pad = rounded(space.pageGutter());
    outer->setContentsMargins(pad, pad, pad, pad);
    outer->addStretch(1);
    auto *icon = new VexoIcon(QStringLiteral("assets/icons/vexo/nav-calendar.svg"), this);
    icon->setSize(vexoIconSize(parent ? parent : this).prominent());
    icon->setColor(vexo(parent ? parent : this).textTertiary);
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    outer->addSpacing(rounded(space.insetControl()));
    auto *title = new VexoText(QString(), {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold,
                                           .textAlign = Qt::AlignHCenter},
                               this);
    title->setWordWrap(true);
    outer->addWidget(title);
    outer->addSpacing(rounded(space.stackRelated()));
    auto *message = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                             .textAlign = Qt::AlignHCenter},
                                 this);
    message->setWordWrap(true);
    outer->addWidget(message);
    outer->addStretch(1);
    bindWindowTexts(this, [title, message](const S &s) {
        title->setText(s.calendarEmptyDetailTitle());
        message->setText(s.calendarEmptyDetailMessage());
    });
    // The icon stores its colour, so a plain repaint would keep the old theme's; it has to be set
    // again.
    VexoThemeScope::follow(this, [this, icon] { icon->setColor(vexo(this).textTertiary); });
}

} // namespace vexo
