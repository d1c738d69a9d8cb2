#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class VexoAnchorFollower;
class VexoFloatingShadow;

enum class VexoAnchoredPopoverVertical { above, below };

struct VexoAnchoredPopoverLayout
{
    VexoAnchoredPopoverVertical vertical = VexoAnchoredPopoverVertical::below;
    double maxHeight = 0;
    // True: left edges of panel and trigger line up; false: right edges.
    bool alignLeft = true;

    bool operator==(const VexoAnchoredPopoverLayout &) const = default;
};

// Side, height limit and alignment of a panel from the room around its anchor (the trigger's box
// in the overlay's coordinates). The height limit never drops below minHeight, even without room.
[[nodiscard]] VexoAnchoredPopoverLayout resolveVexoAnchoredPopoverLayout(const QRectF &anchor, QSizeF overlay,
                                                                         double margin, double gap, double panelWidth,
                                                                         double maxHeight, double minHeight);

// A click-toggled panel of fixed width over a transparent barrier that takes the outside click
// (unlike VexoPopover, the click does not reach what lies beneath). At most one is open per
// window. Panel and barrier are child widgets of the window. UI thread only.
class VexoAnchoredPopover : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // Builds the panel's content for the height it may use.
        std::function<QWidget *(double maxHeight)> contentBuilder;
        double panelWidth = 392;
        double maxPanelHeight = 392;
        double minPanelHeight = 220;
        QString semanticLabel;
    };

    // Takes the trigger over as its child.
    VexoAnchoredPopover(QWidget *trigger, Options options, QWidget *parent = nullptr);
    ~VexoAnchoredPopover() override;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QWidget *trigger() const { return m_trigger; }
    [[nodiscard]] QWidget *panel() const { return m_panel; }
    [[nodiscard]] QWidget *barrier() const { return m_barrier; }
    [[nodiscard]] const VexoAnchoredPopoverLayout &layoutResult() const { return m_layout; }
    // The window's open anchored popover, if any.
    [[nodiscard]] static VexoAnchoredPopover *openIn(const QWidget *window);

    void toggle();
    void close();
    Q_INVOKABLE void accessiblePress() { toggle(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showOverlay();
    void removeOverlay(bool immediate = false);
    void reposition();

    QWidget *m_trigger;
    Options m_options;
    std::unique_ptr<VexoAnchorFollower> m_follower;
    QPointer<QWidget> m_barrier;
    QPointer<QWidget> m_panel;
    QPointer<VexoFloatingShadow> m_shadow;
    VexoAnchoredPopoverLayout m_layout;
    bool m_open = false;
    bool m_triggerPressed = false;
};

} // namespace vexo
