#include "widgets/calendar/calendar_entry_kind_tabs.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_see_through_scroll.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace vexo {

CalendarEntryKindTabsScroller::CalendarEntryKindTabsScroller(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("calendar-entry-type-tabs-scroller"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize CalendarEntryKindTabsScroller::sizeHint() const { return {0, widget() ? widget()->sizeHint().height() : 0}; }

// Not ensureWidgetVisible: it counts the bar from the left, and right to left the bar starts at
// the row's right end, so it hid the tab.
void CalendarEntryKindTabsScroller::reveal(const QWidget *tab)
{
    if (!tab || !widget())
        return;
    const int view = viewport()->width();
    const QRect shown(tab->mapTo(widget(), QPoint(0, 0)), tab->size());
    int left = -widget()->x();
    if (shown.right() >= left + view)
        left = shown.right() - view + 1;
    if (shown.left() < left)
        left = shown.left();
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(isRightToLeft() ? widget()->width() - view - left : left);
}

void CalendarEntryKindTabsScroller::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const int step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(std::clamp(bar->value() - step, bar->minimum(), bar->maximum()));
    event->accept();
}

void CalendarEntryKindTabsScroller::resizeEvent(QResizeEvent *event)
{
    if (m_onWidthChanged)
        m_onWidthChanged(viewport()->width());
    QScrollArea::resizeEvent(event);
}

int CalendarEntryKindTabStrip::tabWidth(int trackWidth, qsizetype count)
{
    if (count <= 0)
        return 0;
    if (kMinTabWidth * count > trackWidth)
        return kMinTabWidth;
    return int(trackWidth / count);
}

CalendarEntryKindTabStrip::CalendarEntryKindTabStrip(const QList<Tab> &tabs,
                                                     std::function<void(qsizetype index)> onPressed, QWidget *parent)
    : VexoSurface({.variant = VexoSurfaceVariant::subtle, .radius = 10}, parent)
{
    setObjectName(QStringLiteral("calendar-entry-type-tabs"));
    m_scroller = new CalendarEntryKindTabsScroller(this);
    m_row = new QWidget(m_scroller);
    m_row->setAutoFillBackground(false);
    auto *line = new QHBoxLayout(m_row); // owned by m_row
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        const Tab &tab = tabs[index];
        auto *button = new VexoButton(tab.label, [onPressed, index] {
            if (onPressed)
                onPressed(index);
        }, {.variant = tab.selected ? VexoButtonVariant::secondary : VexoButtonVariant::ghost, .size = VexoControlSize::xs},
                                      m_row);
        button->setObjectName(QStringLiteral("calendar-entry-kind-") + tab.keySuffix);
        button->setAccessibleDescription(tab.selected ? QStringLiteral("selected") : QString());
        button->setMinimumWidth(kMinTabWidth);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->addWidget(button, 1);
        m_buttons.append(button);
        if (tab.selected)
            m_selected = button;
    }
    m_scroller->setWidget(m_row);
    makeScrollAreaSeeThrough(m_scroller);
    m_scroller->setOnWidthChanged([this](int width) { placeTabs(width); });
    setChild(m_scroller);
}

void CalendarEntryKindTabStrip::placeTabs(int trackWidth)
{
    const int width = tabWidth(trackWidth, m_buttons.size());
    for (VexoButton *button : std::as_const(m_buttons))
        button->setFixedWidth(width);
    m_row->setMinimumWidth(width * int(m_buttons.size()));
    // The chosen tab stays in sight once the row has taken its new widths.
    QTimer::singleShot(0, m_scroller, [this] {
        if (m_selected)
            m_scroller->reveal(m_selected);
    });
}

} // namespace vexo
