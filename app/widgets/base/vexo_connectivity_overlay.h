#pragma once

#include "providers/provider.h"
#include "services/core/connectivity_monitor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vexo {

class VexoPressable;
class VexoText;
class VexoToastOverlayHost;

// Wraps the whole content of a window: the content at full size, the offline banner in the top
// right corner above it and the window's toast host above everything. It is the window's overlay
// root, so dialogs and toasts opened from inside attach to it and share its theme scope.
class VexoConnectivityOverlay : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        bool disableOfflineBanner = false; // the meeting-record window keeps the toast host only
    };

    explicit VexoConnectivityOverlay(Options options, QWidget *parent = nullptr);
    ~VexoConnectivityOverlay() override;

    // The window's content, filling the overlay; taken over (a previous child is deleted).
    void setChild(QWidget *child);
    [[nodiscard]] QWidget *child() const { return m_child; }

    // The monitor the banner follows (it must outlive the overlay, or be detached with null).
    void setMonitor(ConnectivityMonitor *monitor);
    // A page showing its own offline notice sets this holder to true to hide the banner.
    void setSuppression(std::shared_ptr<StateHolder<bool>> suppression);
    // Runs when the status goes from offline to online while the banner is enabled.
    void setOnNetworkRestored(std::function<void()> onRestored);

    // Whether the banner should show now (animations may still be running towards it).
    [[nodiscard]] bool isBannerVisible() const { return m_bannerVisible; }
    [[nodiscard]] static bool bannerVisibleFor(bool disabled, bool suppressed, NetworkConnectivityStatus status,
                                               bool dismissed);
    [[nodiscard]] QWidget *bannerSlot() const { return m_slot; }
    [[nodiscard]] VexoToastOverlayHost *toastHost() const { return m_toastHost; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void onMonitorChanged();
    void animateBanner(bool visible);
    void ensureBanner();
    void placeBanner();
    void keepOverlaysOnTop();

    Options m_options;
    QPointer<QWidget> m_child;
    QPointer<ConnectivityMonitor> m_monitor;
    std::shared_ptr<StateHolder<bool>> m_suppression;
    std::function<void()> m_onRestored;
    NetworkConnectivityStatus m_lastStatus = NetworkConnectivityStatus::unknown;
    QMetaObject::Connection m_monitorLink;
    QMetaObject::Connection m_suppressionLink;
    QWidget *m_slot = nullptr;
    QWidget *m_banner = nullptr; // made as it first shows
    QGraphicsOpacityEffect *m_fade = nullptr;
    QVariantAnimation *m_slide = nullptr;
    QVariantAnimation *m_fadeAnimation = nullptr;
    double m_slideProgress = 0; // 0 hidden (moved up by half its height), 1 in place
    bool m_bannerVisible = false;
    VexoToastOverlayHost *m_toastHost = nullptr;
};

} // namespace vexo
