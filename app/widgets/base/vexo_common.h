#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// Feedback opacities of interactive components.
inline constexpr double kVexoOpacityInactive = 0.42;
inline constexpr double kVexoOpacityPressed = 0.68;
inline constexpr double kVexoOpacityHovered = 0.88;

enum class VexoControlSize { xs, sm, md, lg };
[[nodiscard]] constexpr int controlHeight(VexoControlSize size)
{
    constexpr int heights[] = {32, 36, 44, 48};
    return heights[int(size)];
}

// Where a window's overlays (dialog routes, toasts) attach: the nearest ancestor marked as the
// window's overlay root (the connectivity overlay that wraps each window's content), else the
// top-level window. Inside the overlay root they share the window's theme scope.
struct VexoOverlayRoot
{
    static void mark(QWidget *root);
    [[nodiscard]] static QWidget *of(QWidget *widget);
};

// Turns hover backgrounds of buttons and icon buttons off (or on) inside a subtree.
struct VexoHoverBackground
{
    static void set(QWidget *root, bool enabled);
    // The nearest scope's flag; true without one.
    [[nodiscard]] static bool isEnabledOf(const QWidget *widget);
};

// The hover, press and tap primitive of every clickable component. Subclasses paint from
// hovered() and pressed(); hovered() is already combined with interactivity.
class VexoPressable : public QWidget
{
    Q_OBJECT

public:
    explicit VexoPressable(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    void setEnabledFlag(bool enabled);
    void setSemanticLabel(const QString &label);
    void setSelectedState(std::optional<bool> selected);
    void setCheckedState(std::optional<bool> checked);

    [[nodiscard]] bool isInteractive() const { return m_enabled && bool(m_onTap); }
    [[nodiscard]] bool hovered() const { return m_hovered && isInteractive(); }
    [[nodiscard]] bool pressed() const { return m_pressed; }
    [[nodiscard]] std::optional<bool> selectedState() const { return m_selected; }

    // The whole component, children included, is drawn at this opacity.
    void setDrawOpacity(double opacity);
    [[nodiscard]] double drawOpacity() const { return m_opacity; }

signals:
    void stateChanged();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // Called whenever hovered, pressed or interactivity changes.
    virtual void onPressableStateChanged() { update(); }

private:
    void setHovered(bool hovered);
    void setPressed(bool pressed);
    void syncInteractivity();

    std::function<void()> m_onTap;
    bool m_enabled = true;
    bool m_hovered = false;
    bool m_pressed = false;
    std::optional<bool> m_selected;
    std::optional<bool> m_checked;
    double m_opacity = 1.0;
    std::optional<bool> m_syncedInteractive;
};

} // namespace vexo
