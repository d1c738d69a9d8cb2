#pragma once

#include <QFlags>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;
class QPointingDevice;
class QWidget;

namespace vexo {

// The kinds of pointer a scroll view may be dragged with.
enum class VexoPointerKind {
    touch = 0x1,
    stylus = 0x2,
    invertedStylus = 0x4, // a stylus used by its eraser end
    trackpad = 0x8,
    unknown = 0x10,
    mouse = 0x20,
};
Q_DECLARE_FLAGS(VexoPointerKinds, VexoPointerKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(VexoPointerKinds)

[[nodiscard]] VexoPointerKind vexoPointerKindOf(const QPointingDevice *device);

class VexoDragScroller;

// Which pointers may scroll a view by dragging its content. A press that moves past the platform's
// drag distance scrolls; one that does not stays a click. Presses on selectable text, text fields,
// sliders and scroll bars, and on widgets marked with keepsDragProperty (a row's own drag handle),
// keep their own drag.
class VexoScrollBehavior
{
public:
    // A widget with this property set true keeps the drags that start on it.
    static constexpr const char *keepsDragProperty = "vexoKeepsDrag";

    explicit constexpr VexoScrollBehavior(VexoPointerKinds dragDevices) : m_dragDevices(dragDevices) {}

    [[nodiscard]] VexoPointerKinds dragDevices() const { return m_dragDevices; }
    [[nodiscard]] bool dragsWith(const QPointingDevice *device) const;
    // Makes drags with these pointers scroll the area; the scroller lives as long as the area.
    VexoDragScroller *applyTo(QAbstractScrollArea *area) const;

private:
    VexoPointerKinds m_dragDevices;
};

// The desktop's scroll behaviour: touch, both ends of a stylus, a trackpad, pointers of unknown
// kind and the mouse all drag-scroll. One shared instance.
class VexoDesktopScrollBehavior : public VexoScrollBehavior
{
public:
    [[nodiscard]] static const VexoDesktopScrollBehavior &instance();

private:
    VexoDesktopScrollBehavior();
};

// Watches presses on a scroll area's viewport and everything in it, taking none of them. Once a
// press of an allowed pointer moves past the drag distance the content follows the pointer, and
// the widget that took the press gets a release away from itself, so its click is taken back. A
// painted list (the press on the viewport itself) reads the same drag distance and drops its own
// click.
class VexoDragScroller : public QObject
{
    Q_OBJECT

public:
    VexoDragScroller(QAbstractScrollArea *area, VexoPointerKinds dragDevices);

    [[nodiscard]] bool isDragging() const { return m_dragging; }

signals:
    void dragStarted();
    void dragFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    [[nodiscard]] bool keepsDrag(QWidget *widget) const;
    void cancelPress();

    QAbstractScrollArea *m_area;
    VexoPointerKinds m_dragDevices;
    QPointer<QWidget> m_target; // took the press being followed
    QPoint m_pressGlobal;
    int m_startH = 0;
    int m_startV = 0;
    bool m_dragging = false;
};

} // namespace vexo
