#pragma once

#include "theme/design_style/vexo_design_style_id.h"

#include <QDBusVariant>
#include <QObject>

namespace vexo {

// The desktop's light/dark preference and reduced-motion setting, read from the desktop portal
// ("org.freedesktop.appearance" "color-scheme", "org.gnome.desktop.interface"
// "enable-animations") over the session bus and followed as they change. VEXO_COLOR_SCHEME
// ("dark"/"light") and VEXO_REDUCE_MOTION ("1"/"0") override the desktop, for tests and
// sessions without a portal. UI thread only; never blocks (the portal is asked asynchronously).
class SystemAppearance : public QObject
{
    Q_OBJECT

public:
    explicit SystemAppearance(QObject *parent = nullptr);

    [[nodiscard]] VexoBrightness brightness() const { return m_brightness; }
    [[nodiscard]] bool reduceMotion() const { return m_reduceMotion; }

    // For tests and platforms that report through other means.
    void setBrightness(VexoBrightness brightness);
    void setReduceMotion(bool reduce);

signals:
    void brightnessChanged();
    void reduceMotionChanged();

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void readPortal();
    void applySetting(const QString &ns, const QString &key, const QVariant &value);

    VexoBrightness m_brightness = VexoBrightness::light;
    bool m_reduceMotion = false;
    bool m_brightnessOverridden = false;
    bool m_motionOverridden = false;
};

} // namespace vexo
