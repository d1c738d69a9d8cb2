#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace vexo {

// Keeps an overlay attached to its trigger. While active it watches the trigger and every
// ancestor up to the window, and reports whenever the trigger's place in the window may have
// changed (a move, a resize, a scroll of an enclosing scroll area, a re-parenting) and when the
// trigger stops being visible. UI thread only.
class VexoAnchorFollower : public QObject
{
    Q_OBJECT

public:
    explicit VexoAnchorFollower(QWidget *trigger, QObject *parent = nullptr);
    ~VexoAnchorFollower() override;

    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    // The trigger's box in its window's coordinates; empty without a trigger.
    [[nodiscard]] QRect triggerRectInWindow() const;
    // The trigger's box in host's coordinates (host is the trigger's window or one of its ancestors,
    // such as the window's overlay root); empty without a trigger.
    [[nodiscard]] QRect triggerRectIn(const QWidget *host) const;

signals:
    void anchorMoved();
    void anchorHidden();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch();
    void unwatch();

    QPointer<QWidget> m_trigger;
    QList<QPointer<QWidget>> m_watched;
    bool m_active = false;
};

// Moves focus to the next (or previous) widget inside root that takes Tab focus, wrapping, so
// that Tab stays inside a modal overlay. False when root holds no such widget.
bool cycleVexoFocusWithin(QWidget *root, bool next);

} // namespace vexo
