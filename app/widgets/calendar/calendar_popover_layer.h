#pragma once

#include "common/one_shot_signal.h"

#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// Where a panel of size opens for an anchor box inside a window of size (all in one frame).
using CalendarPopoverPlacement = std::function<QPoint(const QRect &anchor, QSize panel, QSize window)>;

// The see-through layer over the whole window that a calendar popover stands on: a click beside
// the panel, or Escape, closes it with no value. The layer is named key for tests and tools.
class CalendarPopoverLayer : public QWidget
{
public:
    CalendarPopoverLayer(QWidget *window, const QString &key);

    // The panel is placed again when the window changes size, always against the same anchor.
    void setPanel(QWidget *panel, const QRect &anchor, CalendarPopoverPlacement placement);
    // Places the panel again after its content changed size.
    void place();
    void finish(std::optional<QVariant> value);
    [[nodiscard]] const std::optional<QVariant> &value() const { return m_value; }

    OneShotSignal fired;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QWidget> m_panel;
    QRect m_anchor;
    CalendarPopoverPlacement m_placement;
    bool m_done = false;
    std::optional<QVariant> m_value;
};

// The raised card a popover's content stands on; it swallows clicks so the layer does not close.
class CalendarPopoverPanel : public QWidget
{
public:
    explicit CalendarPopoverPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// The value the layer closed with; none when it was dismissed or destroyed.
QCoro::Task<std::optional<QVariant>> runCalendarPopoverLayer(CalendarPopoverLayer *layer);

} // namespace vexo
