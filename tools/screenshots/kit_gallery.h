#pragma once

#include <QString>

#include <span>

class QWidget;

namespace vexo {
class VexoConnectivityOverlay;
}

namespace vexo::gallery {

// A full-window picture for overlays (dialogs, sheets, banners, toasts). The builder fills
// `window`, which carries the theme and is grabbed once the builder returns.
struct Scene
{
    const char *name;
    void (*build)(QWidget *window);
};

[[nodiscard]] std::span<const Scene> scenes();

// The window's overlay root for a scene, over a sample page; with `banner` it shows the offline
// banner.
[[nodiscard]] VexoConnectivityOverlay *sceneOverlay(QWidget *window, bool banner);

} // namespace vexo::gallery
