#include "widgets/calendar/calendar_entry_option_tile.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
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

CalendarEntryOptionTile::CalendarEntryOptionTile(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_onPressed(std::move(inputs.onPressed))
{
    setObjectName(inputs.key + QStringLiteral("-tile"));
    setMinimumHeight(std::max(kOptionMinHeight, rounded(vexoGeometry(parent ? parent : this).minimumTarget())));
    setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(this); // owned by this
    line->setContentsMargins(kOptionSideSpacing, 0, kOptionSideSpacing, 0);
    line->addWidget(new VexoText(inputs.label, {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true},
                                 this),
                    1);
    m_value = new VexoButton(inputs.value, [this] { press(); },
                             {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs}, this);
    m_value->setObjectName(inputs.key);
    // A long value (a place's name, an Arabic rule) gives way and ends in an ellipsis rather than
    // pushing the row past the drawer; its label keeps what it needs first.
    m_value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_value->setMinimumWidth(rounded(vexoGeometry(this).minimumTarget()));
    m_value->setTrailing(tileChevron(m_value));
    line->addWidget(m_value);
}

void CalendarEntryOptionTile::press()
{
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
}

void CalendarEntryOptionTile::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CalendarEntryOptionTile::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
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
    setPainter([this](QPainter &painter, const QRect &rect) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo(this).backgroundSurface.toQColor());
        const double radius = vexoShape(this).containerCard();
        painter.drawRoundedRect(QRectF(rect), radius, radius);
    });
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
    CalendarTapArea::keyPressEvent(event);
}

} // namespace vexo
