/*
 * Draws a year as twelve small months, four to a row, in a vertically scrolling area, and reports
 * the month that was clicked. YearCalendarView keeps the year's data and, on new state, theme or
 * language, throws the months away and builds new ones, each with its own copy of the input.
 * layoutMonths then places them and sizes the scrolled content, also after a resize. A small month
 * has no child widgets: it paints title, weekday row and day grid itself, and its sizeHint has to
 * match what that painting uses.
 */
#include "widgets/calendar/calendar_year_view.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/calendar/calendar_month_view.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

YearMiniMonth::YearMiniMonth(Input input, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), m_input(std::move(input)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("calendar-year-month-%1").arg(m_input.month));
    setCursor(Qt::PointingHandCursor);
}

// The year is compared as well, so the same month in another year's view keeps the plain title
// colour.
bool YearMiniMonth::titleIsAccent() const
{
    const QDate now = m_input.now.toLocalTime().date();
    const QDate selected = m_input.selectedDate.toLocalTime().date();
    return (now.year() == m_input.year && now.month() == m_input.month)
        || (selected.year() == m_input.year && selected.month() == m_input.month);
}

int YearMiniMonth::miniDayHeight() const
{
    const auto space = vexoSpace(this);
    // Room for the day circle, a tight space and the 3-pixel busy mark. With a card inset of 16
    // and a tight space of 4 that is 16 + 4 + 3 = 23.
    return rounded(space.inlineTight() + space.insetCard()) + 3;
}

QSize YearMiniMonth::sizeHint() const
{
    const auto space = vexoSpace(this);
    const auto &type = vexoType(this);
    const int tight = rounded(space.inlineTight());
    const int title = int(std::ceil(type.controlLabel().fontSize.value_or(12) * type.rhythmHeading));
    const int weekdays = int(std::ceil(type.supportingMicro().fontSize.value_or(10)));
    // Follows the steps of paintEvent from top to bottom. With a tight space of 4, a title of 20,
    // weekdays of 10 and days of 23 the height is 8 + 20 + 4 + 10 + 4 + 138 + 20 = 204. Six rows
    // are counted for any month, so the months line up.
    return {160, 2 * tight + title + tight + weekdays + tight + 6 * miniDayHeight() + 5 * tight};
}

void YearMiniMonth::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VexoColors &colors = vexo(this);
    const auto space = vexoSpace(this);
    const auto &type = vexoType(this);
    const int tight = rounded(space.inlineTight());
    const QRect inner = rect().adjusted(tight, tight, -tight, -tight);
    const bool rtl = isRightToLeft();

    const QFont titleFont = calendarFont(type.controlLabel(), 700);
    const int titleHeight = int(std::ceil(type.controlLabel().fontSize.value_or(12) * type.rhythmHeading));
    painter.setFont(titleFont);
    painter.setPen((titleIsAccent() ? colors.actionAccent : colors.textPrimary).toQColor());
    const QRect titleRect(inner.left(), inner.top(), inner.width(), titleHeight);
    painter.drawText(titleRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     formatCalendarMonthLabel(calendarTextContext(this), m_input.month));

    const double columnWidth = inner.width() / 7.0;
    const auto columnRect = [&](int column, int top, int height) {
        // In a right-to-left window column 0 is drawn in the last place, 6, and column 6 in the
        // first.
        const int visual = rtl ? 6 - column : column;
        return QRect(int(inner.left() + visual * columnWidth), top, int(columnWidth), height);
    };
    const QFont microFont = calendarFont(type.supportingMicro(), 500);
    const int weekdayHeight = int(std::ceil(type.supportingMicro().fontSize.value_or(10)));
    const int weekdayTop = titleRect.bottom() + 1 + tight;
    painter.setFont(microFont);
    painter.setPen(colors.textTertiary.toQColor());
    for (int i = 0; i < m_input.weekdayLabels.size() && i < 7; ++i) {
        const QRect box = columnRect(i, weekdayTop, weekdayHeight);
        painter.drawText(box, Qt::AlignCenter,
                         QFontMetrics(microFont).elidedText(m_input.weekdayLabels.at(i), Qt::ElideRight, box.width()));
    }

    const QList<QDate> days = calendarMonthGridDays(QDate(m_input.year, m_input.month, 1), m_input.firstWeekday);
    const QDate today = m_input.now.toLocalTime().date();
    const QDate selected = m_input.selectedDate.toLocalTime().date();
    const int circle = rounded(space.insetCard());
    const double numberSize = std::max(1.0, type.supportingMicro().fontSize.value_or(10) - space.inlineTight());
    int top = weekdayTop + weekdayHeight + tight;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
            const QDate day = days.at(row * 7 + column);
            // Days of the neighbouring months stay blank, but their cells and rows still take up
            // space, so the grid keeps its six rows.
            if (day.month() != m_input.month)
                continue;
            const QRect cellBox = columnRect(column, top, circle);
            const QRect box(cellBox.center().x() - circle / 2, top, circle, circle);
            const bool isSelected = day == selected;
            // A selected today counts as selected only, so it gets the strong circle and the
            // inverse number rather than the soft one.
            const bool isToday = !isSelected && day == today;
            const bool busy = m_input.busy.isBusy(QDateTime(day, QTime(0, 0)));
            if (isSelected || isToday) {
                painter.setPen(Qt::NoPen);
                painter.setBrush((isSelected ? colors.actionAccent : colors.actionAccentSoft).toQColor());
                painter.drawEllipse(QRectF(box));
            }
            painter.setFont(calendarFont(type.supportingMicro(), isSelected || isToday || busy ? 600 : 500, numberSize));
            const VexoColor numberColor = isSelected ? colors.textInverse
                : isToday                            ? colors.actionAccent
                : busy                               ? colors.textPrimary
                                                     : colors.textSecondary;
            painter.setPen(numberColor.toQColor());
            painter.drawText(box, Qt::AlignCenter, QString::number(day.day()));
            if (busy) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.actionAccent.toQColor());
                // Starting one pixel left of the centre puts the middle of the 3-pixel mark on the
                // centre column.
                painter.drawRect(QRectF(box.center().x() - 1, box.bottom() + 1 + tight, 3, 3));
            }
        }
        top += miniDayHeight() + tight;
    }
}

// The press is taken so the release of the same click comes back here.
void YearMiniMonth::mousePressEvent(QMouseEvent *event) { event->accept(); }

void YearMiniMonth::mouseReleaseEvent(QMouseEvent *event)
{
    // The press handler records nothing, so the release alone decides: left button, let go inside
    // the month.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        const auto onTap = m_onTap;
        onTap(m_input.month);
    }
}

YearCalendarView::YearCalendarView(std::function<void(int)> onOpenMonth, QWidget *parent)
    : QWidget(parent), m_onOpenMonth(std::move(onOpenMonth))
{
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("calendar-year-grid"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutMonths sizes the content itself; a resizable widget would have its size managed by the
    // scroll area instead.
    m_scroll->setWidgetResizable(false);
    m_content = new QWidget();
    m_scroll->setWidget(m_content); // owned by the scroll area
    layout->addWidget(m_scroll);
    // The canvas is painted behind a see-through viewport from the theme the view is in when it
    // paints: a colour taken at construction would keep the look of wherever the view was built.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches auto-fill on for the widget it is given and
    // would hide the canvas painted behind it.
    m_content->setAutoFillBackground(false);
    const auto restyle = [this] {
        // The months are replaced, not just repainted, because the weekday labels were handed to
        // them as ready text and their height depends on the theme.
        rebuild();
        update();
    };
    followCalendarLook(this, restyle);
    // Comes last because rebuild and the layout after it use both m_scroll and m_content.
    restyle();
}

void YearCalendarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), vexoScaffoldCanvasColor(this).toQColor());
}

void YearCalendarView::setState(int year, const QDateTime &now, const QDateTime &selectedDate, int firstWeekday,
                                const CalendarYearBusyMap &busy)
{
    m_year = year;
    m_now = now;
    m_selected = selectedDate;
    m_firstWeekday = firstWeekday;
    m_busy = busy;
    // The months hold copies of these values, so storing them changes nothing on screen until new
    // months are built.
    rebuild();
}

void YearCalendarView::rebuild()
{
    qDeleteAll(m_months);
    m_months.clear();
    // Year 0 means no year to show, and the view stays empty; the calendar QDate uses has no such
    // year.
    if (m_year == 0)
        return;
    const QStringList labels = calendarWeekdayHeaderLabels(calendarTextContext(this), m_firstWeekday);
    for (int month = 1; month <= 12; ++month) {
        auto *mini = new YearMiniMonth({m_year, month, m_now, m_selected, m_firstWeekday, labels, m_busy},
                                       [this](int chosen) {
                                           if (m_onOpenMonth)
                                               m_onOpenMonth(chosen);
                                       },
                                       m_content);
        mini->show();
        m_months.append(mini);
    }
    // New months have no useful geometry yet, and no resize event needs to follow a rebuild, so
    // they are placed here.
    layoutMonths();
}

void YearCalendarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutMonths();
}

void YearCalendarView::layoutMonths()
{
    const auto space = vexoSpace(this);
    const int gutter = rounded(space.pageGutter());
    const int gap = rounded(space.stackRelated());
    const int rowGap = rounded(space.sectionDefault());
    const int available = m_scroll->viewport()->width();
    // Two gutters and three gaps come off before dividing by four. A viewport of 1000 with gutter
    // 24 and gap 8 gives 232 per month, at 24, 264, 504 and 744, ending 24 before the edge. The
    // floor of 40 keeps widths positive in a tiny viewport.
    const int monthWidth = std::max(40, (available - 2 * gutter - 3 * gap) / 4);
    // The height comes from the theme alone, not from the month, so the first one can speak for
    // all twelve.
    const int monthHeight = m_months.isEmpty() ? 0 : m_months.first()->sizeHint().height();
    for (int i = 0; i < m_months.size(); ++i) {
        const int column = i % 4;
        const int visual = isRightToLeft() ? 3 - column : column;
        m_months.at(i)->setGeometry(gutter + visual * (monthWidth + gap), gutter + (i / 4) * (monthHeight + rowGap),
                                    monthWidth, monthHeight);
    }
    // Sets how far the view scrolls: top gutter, three rows, the two gaps between them and a
    // closing space. With 24 for each space and months 204 high that is 24 + 612 + 48 + 24 = 708.
    m_content->resize(available, gutter + 3 * monthHeight + 2 * rowGap + rounded(space.sectionDefault()));
}

} // namespace vexo
