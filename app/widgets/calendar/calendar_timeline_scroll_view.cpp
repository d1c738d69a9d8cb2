/*
 * Scrolls a timeline, places it at a starting offset when the date changes, and turns a pull at
 * the top into a refresh. Wheel turns and watched mouse drags feed one shared gesture; when it
 * reports completion, startRefresh() shows the spinner and calls the owner. The owner has to end
 * the refresh with setRefreshing(false), as new pulls are held off until then. Jumps to an offset
 * wait for the event loop, so that the content has its height first.
 */
#include "widgets/calendar/calendar_timeline_scroll_view.h"

#include "services/calendar/calendar_timeline_layout.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_scroll_behavior.h"
#include "widgets/base/vexo_spinner.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace vexo {

namespace {

constexpr int kTimelinePullMark = 24;
constexpr int kTimelinePullMarkTop = 8;
constexpr int kTimelinePullSettleMs = 400;

// The ring that closes as a pull nears the point where it refreshes.
class TimelinePullMark : public QWidget
{
public:
    // Keeps a reference to the view's gesture and reads it at each paint, so the view only has to
    // call update(). The mark must not be used beyond the view's life.
    TimelinePullMark(const RecordingPullGesture &pull, QWidget *parent) : QWidget(parent), m_pull(pull)
    {
        setObjectName(QStringLiteral("calendar-timeline-pull"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kTimelinePullMark, kTimelinePullMark);
        VexoThemeScope::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(vexo(this).actionAccent.toQColor(), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree from three o'clock. This one starts at the top
        // and runs clockwise, as the span is negative: progress 0.25 gives -1440, a quarter turn.
        painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), 90 * 16, -int(360 * 16 * m_pull.progress()));
    }

private:
    const RecordingPullGesture &m_pull;
};

} // namespace

CalendarTimelineScrollView::CalendarTimelineScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The timeline takes the whole usable width, so a bar would stand over its right-hand events
    // (and, beside the detail pane, in the middle of the page); the wheel and the touchpad scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Lets eventFilter() notice the content widget when it is added to the viewport.
    viewport()->installEventFilter(this);
    VexoDesktopScrollBehavior::instance().applyTo(this);
    // Both marks are children of the view, not of the viewport, so they stay in place while the
    // hours scroll.
    m_pullMark = new TimelinePullMark(m_pull, this);
    m_pullMark->hide();
    m_spinner = new VexoSpinner(this);
    m_spinner->setObjectName(QStringLiteral("calendar-timeline-refreshing"));
    m_spinner->setSize(kTimelinePullMark);
    m_spinner->setFixedSize(kTimelinePullMark, kTimelinePullMark);
    m_spinner->hide();
    m_pullSettle.setSingleShot(true);
    m_pullSettle.setInterval(kTimelinePullSettleMs);
    // A wheel has no release to end a pull. Each pulling turn restarts this timer, and 400 ms
    // without another drops the unfinished pull.
    connect(&m_pullSettle, &QTimer::timeout, this, [this] {
        m_pull.reset();
        m_pullMark->hide();
    });
}

void CalendarTimelineScrollView::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_spinner->setVisible(refreshing);
    if (refreshing)
        m_spinner->raise();
    placeMarks();
}

bool CalendarTimelineScrollView::atTop() const
{
    // Also true when the content is too short to scroll.
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

void CalendarTimelineScrollView::startRefresh()
{
    m_pull.reset();
    m_pullMark->hide();
    if (!m_onPull)
        return;
    // Set before the callback, so that an owner finishing inside the call can switch it off again
    // and have that last.
    setRefreshing(true);
    m_onPull();
}

void CalendarTimelineScrollView::placeMarks()
{
    const int x = (width() - kTimelinePullMark) / 2;
    m_pullMark->move(x, kTimelinePullMarkTop);
    m_spinner->move(x, kTimelinePullMarkTop);
}

void CalendarTimelineScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeMarks();
}

void CalendarTimelineScrollView::wheelEvent(QWheelEvent *event)
{
    // Wheels give eighths of a degree, 120 a notch; trackpads give pixels.
    const double pixels = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                        : event->angleDelta().y() / 120.0 * verticalScrollBar()->singleStep();
    // Anything but an upward turn at the top scrolls as usual and discards a pull already begun,
    // so its distance cannot count towards a later one. In the line above, half a notch (60) with
    // a single step of 20 gives 10 pixels.
    if (!m_onPull || m_refreshing || pixels <= 0 || !atTop()) {
        m_pull.reset();
        m_pullMark->hide();
        QScrollArea::wheelEvent(event);
        return;
    }
    if (m_pull.wheel(pixels, true)) {
        startRefresh();
    } else {
        m_pullMark->show();
        m_pullMark->raise();
        m_pullMark->update();
        m_pullSettle.start();
    }
    // Accepted even while the pull is incomplete, so the turn does not go on to a scroller further
    // out.
    event->accept();
}

// The timeline takes the presses; they are watched here, never taken, so its taps still work.
bool CalendarTimelineScrollView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport()) {
        // The content is set after construction, so the filter is put on each widget as it
        // arrives.
        if (event->type() == QEvent::ChildAdded)
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
        return QScrollArea::eventFilter(watched, event);
    }
    // Only direct children of the viewport count for the pull; without a refresh callback nothing
    // is tracked.
    if (!m_onPull || !watched->isWidgetType() || static_cast<QWidget *>(watched)->parentWidget() != viewport())
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_pull.pressed(mouse->globalPosition().y(), !m_refreshing && atTop());
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            // Global coordinates keep the distance true to the pointer even if the content moves
            // beneath it.
            m_pull.moved(mouse->globalPosition().y());
            m_pullMark->setVisible(m_pull.distance() > 0);
            m_pullMark->raise();
            m_pullMark->update();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (m_pull.released())
                startRefresh();
            // Takes the ring away after a pull that was let go too early as well.
            m_pullMark->hide();
        }
        break;
    default: break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void CalendarTimelineScrollView::showDay(const QDateTime &day, double initialOffset)
{
    const bool first = !m_day.isValid();
    const bool otherDate = !first && !calendarSameDate(m_day, day);
    m_day = day;
    // The same date again, as on a data update, leaves the scroll position where the user put it.
    if (!first && !otherDate)
        return;
    // After the frame: the new content has its height first. A later change supersedes this one.
    const quint64 generation = ++m_generation;
    QPointer<CalendarTimelineScrollView> self(this);
    QTimer::singleShot(0, this, [self, generation, initialOffset] {
        if (self && self->m_generation == generation)
            self->jumpTo(initialOffset);
    });
}

int CalendarTimelineScrollView::offset() const
{
    return verticalScrollBar()->value();
}

void CalendarTimelineScrollView::jumpTo(double offset)
{
    QScrollBar *bar = verticalScrollBar();
    // Clamped to the bar's present range: 1250.6 rounds to 1251 but becomes 900 if the range ends
    // there. Run before the content has its height, this would cut a valid offset short.
    bar->setValue(std::clamp(int(std::lround(offset)), bar->minimum(), bar->maximum()));
}

} // namespace vexo
