#pragma once

#include "theme/vexo_theme.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vexo {

class VexoIconCache;

// The theme of a widget subtree. A window root carries one; a part of a window may carry its
// own (the developer gallery draws a panel in another style). Widgets find the nearest scope
// through their parents and re-read tokens when it emits changed(). UI thread only.
class VexoThemeScope : public QObject
{
    Q_OBJECT

public:
    // Attaches to host (which owns the scope) and styles the host's stock widgets.
    explicit VexoThemeScope(QWidget *host, VexoThemeData theme = {});
    ~VexoThemeScope() override;

    [[nodiscard]] const VexoThemeData &theme() const { return m_theme; }
    [[nodiscard]] QWidget *host() const;
    [[nodiscard]] VexoIconCache &iconCache() { return *m_iconCache; }

    // Replaces the theme, restyles the host and tells dependants.
    void setTheme(const VexoThemeData &theme);

    // The nearest scope at or above widget; for a widget outside any window root, that of the
    // window it belongs to (nearestWindowScope); none when no window carries one.
    [[nodiscard]] static VexoThemeScope *of(const QWidget *widget);
    // Calls onChange whenever the theme widget sees changes: its scope's theme is replaced or
    // the widget moves under another scope. The link dies with widget.
    static void follow(QWidget *widget, std::function<void()> onChange);
    // Runs apply now and then as follow calls it: for a widget made inside its window, which no
    // scope change would otherwise reach before the theme's first switch.
    static void applyAndFollow(QWidget *widget, const std::function<void()> &apply);

signals:
    void changed();

private:
    void apply();

    QPointer<QWidget> m_host;
    VexoThemeData m_theme;
    std::unique_ptr<VexoIconCache> m_iconCache;
};

// Context getters. Without a scope they give the built-in classic values for light brightness.
[[nodiscard]] const VexoColors &vexo(const QWidget *widget);
[[nodiscard]] inline const VexoColors &vexoColors(const QWidget *widget) { return vexo(widget); }
[[nodiscard]] const VexoTextTheme &vexoText(const QWidget *widget);
[[nodiscard]] const VexoFoundation &vexoFoundation(const QWidget *widget);
[[nodiscard]] inline VexoSpaceMetrics vexoSpace(const QWidget *w) { return {vexoFoundation(w)}; }
[[nodiscard]] inline VexoShapeMetrics vexoShape(const QWidget *w) { return {vexoFoundation(w)}; }
[[nodiscard]] inline VexoStrokeMetrics vexoStroke(const QWidget *w) { return {vexoFoundation(w)}; }
[[nodiscard]] inline VexoIconMetrics vexoIconSize(const QWidget *w) { return {vexoFoundation(w)}; }
[[nodiscard]] inline VexoGeometryMetrics vexoGeometry(const QWidget *w) { return {vexoFoundation(w)}; }
[[nodiscard]] const VexoTypeScale &vexoType(const QWidget *widget);
[[nodiscard]] const VexoEffects &vexoEffects(const QWidget *widget);
[[nodiscard]] const VexoStyleMedia &vexoMedia(const QWidget *widget);
[[nodiscard]] inline VexoColor vexoScaffoldCanvasColor(const QWidget *w) { return vexo(w).backgroundCanvas; }
// Transparent over a background picture so it shows through; the canvas colour otherwise.
[[nodiscard]] VexoColor vexoCanvasBackgroundOverlayColor(const QWidget *widget);

} // namespace vexo
