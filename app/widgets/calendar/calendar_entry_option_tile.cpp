/*
 * Builds two kinds of pressable form row, each showing a label, its current value and a chevron.
 * Pointer and keyboard lead to the same callback, which receives a widget of the row: the option
 * tile passes its value part, the date and time tile passes itself. The option tile tracks the
 * mouse itself, while the other leaves taps and painting to its base class through callbacks. Both
 * paint a rounded card and add a ring while they hold the focus.
 */
#include "widgets/calendar/calendar_entry_option_tile.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

constexpr int kChevronSize = 12;
constexpr int kOptionMinHeight = 50;
constexpr int kOptionSideSpacing = 16;

VexoIcon *tileChevron(QWidget *parent)
{
    auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), parent);
    chevron->setSize(kChevronSize);
    chevron->setMatchTextDirection(true);
    return chevron;
}

} // namespace

CalendarEntryOptionValue::CalendarEntryOptionValue(const QString &value, const QString &key, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(key);
    setAttribute(Qt::WA_TransparentForMouseEvents); // the row takes the clicks
    auto *line = new QHBoxLayout(this); // owned by this
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(rounded(vexoSpace(parent ? parent : this).inlineTight()));
    m_text = new VexoText(value, {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary, .maxLines = 1,
                                  .ellipsis = true},
                          this);
    m_text->setObjectName(key + QStringLiteral("-value"));
    // A long value (a place's name, an Arabic rule) gives way and ends in an ellipsis rather than
    // pushing the row past the drawer; its label keeps what it needs first.
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Only the text stretches or shrinks; the chevron keeps its size at the end.
    line->addWidget(m_text, 1);
    line->addWidget(tileChevron(this), 0, Qt::AlignVCenter);
}

QString CalendarEntryOptionValue::text() const { return m_text->text(); }

CalendarEntryOptionTile::CalendarEntryOptionTile(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_onPressed(std::move(inputs.onPressed))
{
    setObjectName(inputs.key + QStringLiteral("-tile"));
    // At least 50 px, and more when the theme asks for a larger target.
    setMinimumHeight(std::max(kOptionMinHeight, rounded(vexoGeometry(parent ? parent : this).minimumTarget())));
    setCursor(Qt::PointingHandCursor);
    // Reached by the keyboard; a click picks without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    // Label and value are set on the tile itself, since it is the tile that takes the focus.
    setAccessibleName(inputs.label);
    setAccessibleDescription(inputs.value);
    auto *line = new QHBoxLayout(this); // owned by this
    line->setContentsMargins(kOptionSideSpacing, 0, kOptionSideSpacing, 0);
    line->setSpacing(rounded(vexoSpace(parent ? parent : this).stackRelated()));
    // The label has the only stretch, so spare width goes to it and the value sits against the far
    // edge.
    line->addWidget(new VexoText(inputs.label, {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true},
                                 this),
                    1);
    m_value = new CalendarEntryOptionValue(inputs.value, inputs.key, this);
    line->addWidget(m_value, 0);
}

void CalendarEntryOptionTile::press()
{
    // Passes the value part, not the whole tile, so a callback that places something by this
    // widget places it by the value.
    if (m_onPressed)
        m_onPressed(m_value);
}

void CalendarEntryOptionTile::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vexo(this).backgroundSurface.toQColor());
    const double radius = vexoShape(this).containerCard();
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (hasFocus()) {
        // Half of the 1.5 px pen falls outside the path, so the 0.75 inset keeps the whole ring
        // within the widget.
        painter.setPen(QPen(vexo(this).borderFocus.toQColor(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
}

void CalendarEntryOptionTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        // Accepted before press(), because the callback may rebuild the form; nothing of the tile
        // is touched after it.
        event->accept();
        press();
        return;
    }
    // Other keys go to the base class, which lets them pass on to the parent.
    QWidget::keyPressEvent(event);
}

void CalendarEntryOptionTile::mousePressEvent(QMouseEvent *event)
{
    // Remembers that the press began here with the left button; a release alone never counts as a
    // tap.
    m_pressed = event->button() == Qt::LeftButton;
    // QWidget ignores presses by default, and an ignored one would go to the parent.
    event->accept();
}

void CalendarEntryOptionTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the tile cancels the tap, so a press can be taken back by dragging away.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Kept as the last step, after the state is reset and the event accepted, for the same reason
    // as with the keys.
    if (tapped)
        press();
}

CalendarEntryDateTimeTile::CalendarEntryDateTimeTile(Inputs inputs, QWidget *parent)
    : CalendarTapArea(inputs.key, parent), m_onPressed(std::move(inputs.onPressed))
{
    const QWidget *scope = parent ? parent : this;
    setMinimumHeight(rounded(vexoGeometry(scope).minimumTarget()));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(inputs.label);
    // Colours, radius and focus are read at each paint, so a change shows at the next repaint
    // without setting the painter again.
    setPainter([this](QPainter &painter, const QRect &rect) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo(this).backgroundSurface.toQColor());
        const double radius = vexoShape(this).containerCard();
        painter.drawRoundedRect(QRectF(rect), radius, radius);
        if (hasFocus()) {
            painter.setPen(QPen(vexo(this).borderFocus.toQColor(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
        }
    });
    // Covers taps only; the keys reach m_onPressed through keyPressEvent below. Both pass the tile
    // itself.
    setOnTap([this] {
        if (m_onPressed)
            m_onPressed(this);
    });
    auto *line = new QHBoxLayout(this); // owned by this
    const int sides = rounded(vexoSpace(scope).insetControl());
    const int ends = rounded(vexoSpace(scope).inlineTight());
    line->setContentsMargins(sides, ends, sides, ends);
    auto *texts = new QVBoxLayout(); // owned by line
    texts->setSpacing(0);
    texts->addWidget(new VexoText(inputs.label, {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true},
                                  this));
    m_value = new VexoText(inputs.value, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                          .maxLines = 1, .ellipsis = true},
                           this);
    m_value->setObjectName(inputs.key + QStringLiteral("-value"));
    texts->addWidget(m_value);
    // The two texts share the stretch as one column, leaving the chevron centred beside both
    // lines.
    line->addLayout(texts, 1);
    line->addWidget(tileChevron(this), 0, Qt::AlignVCenter);
}

void CalendarEntryDateTimeTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        if (m_onPressed)
            m_onPressed(this);
        return;
    }
    // Keys not handled here keep whatever the tap area does with them.
    CalendarTapArea::keyPressEvent(event);
}

} // namespace vexo
