/*
 * Builds a single row whose tappable title sits at one end and whose today button and view
 * switcher sit at the other. Taps only go out through the callbacks; the shown view and period
 * come in through setState. The switcher is made on demand by rebuildSwitcher, from setState or
 * from the window text binding, whichever runs first, and m_view carries the choice from one
 * control to the next. The title's width depends on both its text and the window, so setState and
 * resizeEvent each end up in limitTitleWidth.
 */
#include "widgets/calendar/calendar_overview_toolbar.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vexo {

CalendarOverviewToolbar::CalendarOverviewToolbar(const QString &periodTitleKey, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("calendar-overview-toolbar"));
    setFixedHeight(56);
    const auto space = vexoSpace(parent ? parent : this);
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(rounded(space.insetCard()), 0, rounded(space.insetCard()), 0);
    row->setSpacing(0);

    m_title = new CalendarTapArea(periodTitleKey, this);
    // Runs at paint time, so the hover fill uses the theme's colours of that moment.
    m_title->setPainter([this](QPainter &painter, const QRect &rect) {
        if (m_title->underMouse())
            fillCalendarRoundedRect(painter, rect, vexoShape(this).controlDefault(), vexo(this).backgroundSubtle);
    });
    // With this attribute Qt repaints the title when the pointer enters or leaves; without it the
    // fill above, which asks underMouse, could show a stale state.
    m_title->setAttribute(Qt::WA_Hover);
    m_title->setOnTap([this] {
        if (m_callbacks.onTitleTapped)
            m_callbacks.onTitleTapped();
    });
    auto *titleRow = new QHBoxLayout(m_title); // owned by the title
    const int tight = rounded(space.inlineTight());
    titleRow->setContentsMargins(tight, tight, tight, tight);
    titleRow->setSpacing(rounded(space.stackRelated()));
    m_label = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold, .maxLines = 1,
                                       .ellipsis = true},
                           m_title);
    m_label->setObjectName(QStringLiteral("calendar-title-label"));
    // Short of room the title gives way with its ellipsis; the today button and the view switcher
    // keep their whole labels.
    m_label->setMinimumWidth(1);
    titleRow->addWidget(m_label);
    m_chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-down.svg"), m_title);
    m_chevron->setSize(vexoIconSize(parent ? parent : this).inlineSize() - 2);
    m_chevron->setColor(vexo(parent ? parent : this).textTertiary);
    m_chevron->setObjectName(QStringLiteral("calendar-date-picker-arrow-right"));
    titleRow->addWidget(m_chevron);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    // The stretch takes all spare width and so pushes the today button and the switcher to the far
    // end.
    row->addStretch(1);

    // Kept as a member because rebuildSwitcher appends each new switcher here, which keeps it
    // behind the today button.
    m_end = new QHBoxLayout(); // owned by row
    m_end->setSpacing(rounded(space.stackRelated()));
    m_today = new VexoButton(QString(), [this] {
        if (m_callbacks.onTodayTapped)
            m_callbacks.onTodayTapped();
    }, {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, this);
    m_today->setObjectName(QStringLiteral("calendar-today"));
    m_end->addWidget(m_today, 0, Qt::AlignVCenter);
    row->addLayout(m_end);
    // The button can take a new label in place, but the switcher gets its segment labels at
    // construction, so a change of texts replaces the whole control.
    bindWindowTexts(m_today, [this](const S &s) {
        m_today->setLabel(s.calendarToday());
        rebuildSwitcher();
    });
    // The chevron holds a colour it was given and needs the new one; the title's painter looks its
    // colours up itself, so a repaint is enough.
    VexoThemeScope::follow(this, [this] {
        m_chevron->setColor(vexo(this).textTertiary);
        m_title->update();
    });
}

// Sets the text before the width limit, since the limit is measured from the new label, and lays
// out last.
void CalendarOverviewToolbar::setState(CalendarRangeView view, const QString &periodLabel, bool pickerOpen)
{
    m_label->setText(periodLabel);
    // The label may be cut to an ellipsis, so the tooltip carries the whole text.
    m_label->setToolTip(periodLabel);
    // Only the object name tells whether the picker is open; the icon's picture stays the same.
    m_chevron->setObjectName(pickerOpen ? QStringLiteral("calendar-date-picker-arrow-up")
                                        : QStringLiteral("calendar-date-picker-arrow-right"));
    // An existing switcher is moved with setValue rather than rebuilt, so a page that calls
    // setState from onViewChosen does not delete the control whose callback is still running.
    // m_view is set first because rebuildSwitcher reads it.
    if (view != m_view || !m_switcher) {
        m_view = view;
        if (m_switcher)
            m_switcher->setValue(int(view));
        else
            rebuildSwitcher();
    }
    limitTitleWidth();
    // The label, its chevron and the row are laid out now: left to posted layout requests, which
    // climb one widget per event loop turn, a frame would show the new label in the old width.
    m_title->layout()->activate();
    layout()->activate();
}

QWidget *CalendarOverviewToolbar::periodTitle() const { return m_title; }

void CalendarOverviewToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    limitTitleWidth();
}

void CalendarOverviewToolbar::rebuildSwitcher()
{
    const S s = windowTexts(this);
    QList<VexoSegmentedControl::Segment> segments = {
        {int(CalendarRangeView::day), s.calendarViewDay()},
        {int(CalendarRangeView::week), s.calendarViewWeek()},
        {int(CalendarRangeView::month), s.calendarViewMonth()},
        {int(CalendarRangeView::year), s.calendarViewYear()},
    };
    // Deleting the old control also takes it out of the m_end layout; on the first call the
    // pointer is null and nothing happens.
    delete m_switcher;
    m_switcher = new VexoSegmentedControl(std::move(segments), int(m_view), VexoSegmentedSize::compact,
                                          [this](const QVariant &value) {
                                              // The choice is only reported here; m_view stays as
                                              // it is until setState brings the new view.
                                              const auto view = CalendarRangeView(value.toInt());
                                              if (m_callbacks.onViewChosen)
                                                  m_callbacks.onViewChosen(view);
                                          },
                                          this);
    m_switcher->setObjectName(QStringLiteral("calendar-view-switcher"));
    m_switcher->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_end->addWidget(m_switcher, 0, Qt::AlignVCenter);
}

void CalendarOverviewToolbar::limitTitleWidth()
{
    // The title takes at most 45 % of the window's width; a longer label ends in an ellipsis.
    const QWidget *root = window();
    const int windowWidth = root ? root->width() : width();
    // What the title's row adds around the label (its margins, the chevron and the gap), as laid out.
    const int label = m_label->sizeHint().boundedTo(m_label->maximumSize()).width();
    // The layout counts the label at no more than its maximum width, so the label's hint is capped
    // the same way above. With a label hint of 500 capped at 410 and a row hint of 450, the chrome
    // is 40; uncapped, the difference would be negative and the chrome would be lost.
    const int chrome = std::max(0, m_title->layout()->sizeHint().width() - label);
    // In a window 1000 wide the title may take 450, so with 40 of chrome the label gets 410. A
    // very narrow window yields 0 rather than a negative maximum.
    m_label->setMaximumWidth(std::max(0, int(windowWidth * 0.45) - chrome));
}

} // namespace vexo
