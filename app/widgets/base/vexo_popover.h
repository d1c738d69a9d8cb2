#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "theme/vexo_foundation.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_popover_item.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class ClockTimer;
class SystemClock;
class VexoAnchorFollower;
class VexoPopoverPanel;
class VexoFloatingShadow;

// "Start" aligns the left edges of trigger and panel, "End" the right edges; not mirrored in
// right-to-left text.
enum class VexoPopoverPlacement { bottomStart, bottomEnd, topStart, topEnd };

// External open and close of a popover; the screen owns it.
class VexoPopoverController : public QObject
{
    Q_OBJECT

public:
    explicit VexoPopoverController(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] bool isOpen() const { return m_open; }
    // Both notify only when the state changes; safe to call repeatedly.
    void open();
    void close();

signals:
    void changed();

private:
    bool m_open = false;
};

// Height a popover needs to open on one side of its trigger.
[[nodiscard]] double estimateVexoPopoverPanelHeight(int actionCount, bool customContent,
                                                    std::optional<double> estimatedContentHeight,
                                                    const VexoFoundation &foundation);
// Flips a placement to the other side when the preferred side lacks room and the other side
// has it (or more of it). Tops and heights are in one coordinate system.
[[nodiscard]] VexoPopoverPlacement resolveVexoPopoverPlacement(VexoPopoverPlacement preferred, double triggerTop,
                                                               double triggerHeight, double overlayTop,
                                                               double overlayHeight, double needed);
// The panel's top-left for a placement, gap away from the trigger's edge.
[[nodiscard]] QPoint vexoPopoverPanelOrigin(VexoPopoverPlacement placement, const QRect &trigger, QSize panel,
                                            int gap);

// Below the trigger and aligned to its end in this direction: its right edge, or its left one in
// right-to-left text (the placements themselves do not follow the direction).
[[nodiscard]] VexoPopoverPlacement vexoBelowAtEnd(Qt::LayoutDirection direction);
// Below the trigger and aligned to its start in this direction.
[[nodiscard]] VexoPopoverPlacement vexoBelowAtStart(Qt::LayoutDirection direction);

// The surface of a popover's panel over the whole widget: the elevated fill, its border and the
// overlay corners. Custom content draws its own panel with it.
void paintVexoPopoverSurface(QWidget *panel);

// The small floating panel attached to a trigger: a menu of actions or custom content. It is a
// child widget of the window above everything else, never a grabbing popup: a press outside
// it closes it and still reaches the widget underneath; it follows its trigger when the trigger
// moves or its scroll area scrolls. UI thread only.
class VexoPopover : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QList<VexoPopoverAction> actions;
        // Custom content instead of the menu; it receives the close callback and draws its own panel.
        std::function<QWidget *(std::function<void()> close)> contentBuilder;
        std::optional<double> estimatedContentHeight; // 480 when absent
        VexoPopoverController *controller = nullptr;  // the caller keeps it alive
        std::optional<double> contentMaxWidth;
        VexoPopoverPlacement placement = VexoPopoverPlacement::bottomEnd;
        double minWidth = 156;
        bool openOnHover = false;
        bool openOnClick = true;
        int openDelayMs = 80;
        int closeDelayMs = 160;
        std::optional<QString> semanticLabel;
        Clock *clock = nullptr; // hover timers; none: the system clock
    };

    // Takes the trigger over as its child.
    VexoPopover(QWidget *trigger, Options options, QWidget *parent = nullptr);
    ~VexoPopover() override;

    // New rows; an open menu shows them once, on the next turn of the event loop.
    void setActions(QList<VexoPopoverAction> actions);
    void setController(VexoPopoverController *controller);
    // The side the panel opens on, from its next opening.
    void setPlacement(VexoPopoverPlacement placement) { m_options.placement = placement; }

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QWidget *trigger() const { return m_trigger; }
    // The floating panel (menu or content host) while open.
    [[nodiscard]] QWidget *panel() const;
    [[nodiscard]] VexoPopoverPlacement currentPlacement() const { return m_placement; }
    [[nodiscard]] bool hasMenu() const;

    Q_INVOKABLE void accessiblePress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class VexoPopoverPanel;

    enum class FocusOnOpen { none, panel, first };

    [[nodiscard]] Clock &clock();
    void scheduleOpen();
    void scheduleClose();
    void toggleByClick(FocusOnOpen focus);
    void showOverlay(FocusOnOpen focus = FocusOnOpen::none);
    void requestClose();
    void removeOverlay(bool immediate = false);
    void syncWithController();
    void scheduleOverlayRebuild();
    void buildPanel();
    void reposition();
    void choose(int index);
    void onPanelHover(bool inside);
    void focusTrigger();
    [[nodiscard]] bool handlesTriggerKey(const QKeyEvent *event) const;
    [[nodiscard]] bool triggerTakesFocus() const;

    QWidget *m_trigger;
    Options m_options;
    QPointer<VexoPopoverController> m_controller;
    std::unique_ptr<VexoAnchorFollower> m_follower;
    QPointer<QWidget> m_panel;
    QPointer<VexoFloatingShadow> m_shadow;
    std::unique_ptr<SystemClock> m_systemClock;
    std::unique_ptr<ClockTimer> m_openTimer;
    std::unique_ptr<ClockTimer> m_closeTimer;
    VexoPopoverPlacement m_placement = VexoPopoverPlacement::bottomEnd;
    bool m_open = false;
    bool m_pointerInPanel = false;
    bool m_rebuildScheduled = false;
    bool m_triggerPressed = false;
    bool m_filteringApp = false;
};

} // namespace vexo
