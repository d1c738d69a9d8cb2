/*
 * Covers a window with a layer that holds one panel, and turns its closing into a value a
 * coroutine can wait for. setPanel stores the anchor and the placement function, and place applies
 * them again whenever sizes change. Clicks on the layer, Escape and callers with a result all end
 * in finish, which fires the signal that runCalendarPopoverLayer waits on.
 */
#include "widgets/calendar/calendar_popover_layer.h"

#include "common/next_signal.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_common.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace vexo {

CalendarPopoverLayer::CalendarPopoverLayer(QWidget *window, const QString &key) : QWidget(window)
{
    setObjectName(key);
    setGeometry(window->rect());
    setAttribute(Qt::WA_NoSystemBackground);
    // A child widget does not follow its parent's size by itself, so the layer watches the window
    // for resizes.
    window->installEventFilter(this);
}

void CalendarPopoverLayer::setPanel(QWidget *panel, const QRect &anchor, CalendarPopoverPlacement placement)
{
    m_panel = panel;
    m_anchor = anchor;
    m_placement = std::move(placement);
    panel->setParent(this);
    place();
    show();
    raise();
    // Changing a widget's parent hides it, so the panel has to be shown again.
    panel->show();
}

void CalendarPopoverLayer::place()
{
    if (!m_panel || !m_placement)
        return;
    // The placement function works from the panel's size, so the size must be settled first.
    m_panel->adjustSize();
    m_panel->move(m_placement(m_anchor, m_panel->size(), size()));
}

void CalendarPopoverLayer::finish(std::optional<QVariant> value)
{
    // The first call decides the value; a later click or Escape cannot replace it.
    if (m_done)
        return;
    m_done = true;
    m_value = std::move(value);
    hide();
    // Deletion waits for the event loop, so listeners of the signal fired next can still read
    // value().
    deleteLater();
    fired.fire();
}

bool CalendarPopoverLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void CalendarPopoverLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    finish(std::nullopt);
}

// Other keys stop here too, since the event is not handed on to the base class.
void CalendarPopoverLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        finish(std::nullopt);
}

CalendarPopoverPanel::CalendarPopoverPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    VexoThemeScope::follow(this, [this] { update(); });
}

void CalendarPopoverPanel::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.borderDefault.toQColor(), 1));
    painter.setBrush(c.backgroundElevated.toQColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void CalendarPopoverPanel::mousePressEvent(QMouseEvent *event) { event->accept(); }

QCoro::Task<std::optional<QVariant>> runCalendarPopoverLayer(CalendarPopoverLayer *layer)
{
    QPointer<CalendarPopoverLayer> alive(layer);
    auto done = std::make_shared<std::optional<QVariant>>();
    auto fired = std::make_shared<OneShotSignal>();
    QObject::connect(&layer->fired, &OneShotSignal::fired, fired.get(), [alive, done, fired] {
        // The value is copied while the layer still exists; by the time the coroutine resumes it
        // may be gone.
        if (alive)
            *done = alive->value();
        fired->fire();
    });
    // A layer destroyed without finish, for instance together with its window, still ends the
    // wait, and the result is then empty.
    QObject::connect(layer, &QObject::destroyed, fired.get(), [fired] { fired->fire(); });
    if (!fired->done())
        co_await nextSignal(fired.get(), &OneShotSignal::fired);
    co_return *done;
}

} // namespace vexo
