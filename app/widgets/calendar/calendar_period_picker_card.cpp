/*
 * Lays out a year header over a grid of twelve tap areas that paint themselves from the card's
 * state. Arrow and month taps are only reported through the callbacks; the year and the
 * highlighted month change when setState is called. One restyle function refreshes the texts, the
 * shadow colour and the cells when the calendar's look changes. The frame, which is the painted
 * surface plus the shadow effect, can be switched off as one.
 */
#include "widgets/calendar/calendar_period_picker_card.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The theme's primary text colour at 16 % opacity, so the shadow changes with the theme.
QColor periodCardShade(const QWidget *card)
{
    QColor shade = vexo(card).textPrimary.toQColor();
    shade.setAlphaF(0.16);
    return shade;
}

// Owned by the card once set as its effect.
QGraphicsDropShadowEffect *periodCardShadow(QWidget *card)
{
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(periodCardShade(card));
    return shadow;
}

} // namespace

CalendarPeriodPickerCard::CalendarPeriodPickerCard(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("calendar-period-picker"));
    setFixedWidth(kWidth);
    const auto space = vexoSpace(parent ? parent : this);
    const int pad = rounded(space.insetControl());
    const int gap = rounded(space.stackRelated());
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(gap);
    // The layout holds the card at its own size hint from here on, so the margins, cells and gaps
    // below have to add up to kWidth.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *header = new QHBoxLayout(); // owned by column
    auto *previous = new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), QString(), [this] {
        if (m_callbacks.onPreviousYear)
            m_callbacks.onPreviousYear();
    }, {.size = VexoControlSize::sm}, this);
    previous->setObjectName(QStringLiteral("calendar-period-previous-year"));
    auto *next = new VexoIconButton(QStringLiteral("assets/icons/vexo/chevron-right.svg"), QString(), [this] {
        if (m_callbacks.onNextYear)
            m_callbacks.onNextYear();
    }, {.size = VexoControlSize::sm}, this);
    next->setObjectName(QStringLiteral("calendar-period-next-year"));
    // In a right-to-left layout the arrows turn with the reading direction; a button without an
    // icon child is left as it is.
    for (VexoIconButton *arrow : {previous, next}) {
        if (auto *icon = arrow->findChild<VexoIcon *>())
            icon->setMatchTextDirection(true);
    }
    m_yearLabel = new VexoText(QString(), {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold,
                                           .textAlign = Qt::AlignCenter, .maxLines = 1, .ellipsis = true},
                               this);
    header->addWidget(previous);
    header->addWidget(m_yearLabel, 1);
    header->addWidget(next);
    column->addLayout(header);

    auto *grid = new QGridLayout(); // owned by column
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(gap);
    // Three equal cells with two gaps between them, rounded down. With a pad of 12 and a gap of 8
    // that is 160 / 3 = 53, and the end margin below becomes 200 - 12 - 159 - 16 = 13 instead of
    // 12.
    const int cellWidth = (kWidth - 2 * pad - 2 * gap) / 3;
    // The card keeps its whole width: the end padding takes what the three cells leave over.
    column->setContentsMargins(pad, pad, kWidth - pad - 3 * cellWidth - 2 * gap, pad);
    const int cellHeight = rounded(vexoGeometry(parent ? parent : this).minimumTarget());
    for (int month = 1; month <= 12; ++month) {
        auto *cell = new CalendarTapArea(QStringLiteral("calendar-period-month-%1").arg(month), this);
        cell->setFixedSize(cellWidth, cellHeight);
        // Each cell captures its own month number but reads m_month through the card when
        // painting, so moving the highlight needs only a repaint.
        cell->setPainter([this, month](QPainter &painter, const QRect &rect) { paintMonth(painter, rect, month); });
        cell->setOnTap([this, month] {
            if (m_callbacks.onMonthChosen)
                m_callbacks.onMonthChosen(month);
        });
        // Fills row by row: month 5 lands in row 1, column 1, and month 12 in row 3, column 2,
        // both counted from 0.
        grid->addWidget(cell, (month - 1) / 3, (month - 1) % 3);
        m_months.append(cell);
    }
    column->addLayout(grid);

    setGraphicsEffect(periodCardShadow(this));

    // Everything here that was given a fixed text or colour must be set again; the cells and the
    // card's surface look theirs up while painting and are just repainted. The two arrows are
    // children of the card, so the captured pointers hold while it exists.
    const auto restyle = [this, previous, next] {
        const S s = windowTexts(this);
        previous->setToolTip(s.calendarPreviousYear());
        previous->setSemanticLabel(s.calendarPreviousYear());
        next->setToolTip(s.calendarNextYear());
        next->setSemanticLabel(s.calendarNextYear());
        // An unframed card has no effect, the cast gives null and the shadow is skipped.
        if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()))
            shadow->setColor(periodCardShade(this));
        m_yearLabel->setText(formatCalendarYearLabel(calendarTextContext(this), m_year));
        for (CalendarTapArea *cell : std::as_const(m_months))
            cell->update();
        update();
    };
    followCalendarLook(this, restyle);
    // The arrows and the year label were built with empty strings; this first run fills them, with
    // the default year until setState is called.
    restyle();
}

void CalendarPeriodPickerCard::setFramed(bool framed)
{
    // Without this check a repeated call would build a new shadow for nothing.
    if (framed == m_framed)
        return;
    m_framed = framed;
    // Qt deletes the previous effect when another one or null is set, so no pointer to the shadow
    // may be kept. A new shadow reads the current theme, which makes up for changes missed while
    // unframed.
    setGraphicsEffect(framed ? periodCardShadow(this) : nullptr);
    update();
}

// The values are stored unchecked; a month outside 1 to 12 matches no cell, and nothing is
// highlighted.
void CalendarPeriodPickerCard::setState(int year, int month)
{
    m_year = year;
    m_month = month;
    m_yearLabel->setText(formatCalendarYearLabel(calendarTextContext(this), year));
    for (CalendarTapArea *cell : std::as_const(m_months))
        cell->update();
}

// Fill, font weight and text colour all hang on the same test, so the inverse text colour appears
// only on the accent fill.
void CalendarPeriodPickerCard::paintMonth(QPainter &painter, const QRect &rect, int month) const
{
    const VexoColors &colors = vexo(this);
    const bool current = month == m_month;
    fillCalendarRoundedRect(painter, rect, vexoShape(this).controlDefault(),
                            current ? colors.actionAccent : colors.backgroundSubtle);
    const QFont font = calendarFont(vexoType(this).uiLabel(), current ? 600 : 400);
    painter.setFont(font);
    painter.setPen((current ? colors.textInverse : colors.textPrimary).toQColor());
    const QString name = formatCalendarMonthLabel(calendarTextContext(this), month);
    // Leaves 4 px of the width free: in a cell 53 wide a name longer than 49 px ends in an
    // ellipsis.
    painter.drawText(rect, Qt::AlignCenter, QFontMetrics(font).elidedText(name, Qt::ElideRight, rect.width() - 4));
}

void CalendarPeriodPickerCard::paintEvent(QPaintEvent *)
{
    // Unframed, the card paints nothing and whatever it stands on shows between the cells.
    if (!m_framed)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VexoColors &colors = vexo(this);
    const double radius = vexoShape(this).containerCard();
    painter.setPen(colors.borderDefault.toQColor());
    painter.setBrush(colors.backgroundSurface.toQColor());
    // A 1 px pen is centred on its path, so the half-pixel inset puts the border exactly on the
    // outermost pixels: on a 200 px card the path runs from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace vexo
