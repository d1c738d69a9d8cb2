#pragma once

#include "theme/design_style/vexo_css_color.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace vexo {

class VexoAppearanceController;

// Two soft glows in the style's ambient colours drifting behind a page. The animation runs only
// while active, visible, coloured and motion is allowed; under reduced motion the glows stand
// still at t = 0.35. Frames are capped at 30 per second and each glow's gradient is drawn once
// per colour and size.
class VexoAmbientBackground : public QWidget
{
    Q_OBJECT

public:
    explicit VexoAmbientBackground(QWidget *parent = nullptr);

    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    // Takes ownership of child and stretches it over the whole area.
    void setChild(QWidget *child);

    // Milliseconds of a monotonic clock; tests drive time through it.
    void setClock(std::function<qint64()> clock);
    [[nodiscard]] bool isAnimating() const { return m_timer.isActive(); }
    // Whether blobs are drawn at all (active and at least one ambient colour visible).
    [[nodiscard]] bool drawsBlobs() const;
    // The eased progress of a blob (0 first, 1 second) as the next frame draws it.
    [[nodiscard]] double blobProgress(int blob) const;
    // Advances the animation to the clock's time and repaints; the frame timer calls it.
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Blob
    {
        double periodMs;
        QPointF alignment;
        QPointF drift;
        double scaleFrom;
        double scaleTo;
        double phase = 0; // controller value 0..2, forward then back
    };

    void syncMotion();
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] const QPixmap &gradient(int blob, const VexoColor &color, int diameter);

    bool m_active = true;
    QPointer<QWidget> m_child;
    QPointer<VexoAppearanceController> m_appearance;
    QMetaObject::Connection m_appearanceLink;
    QTimer m_timer;
    std::function<qint64()> m_clock;
    qint64 m_lastTick = -1;
    std::array<Blob, 2> m_blobs;
    std::array<QPixmap, 2> m_gradients;
    std::array<quint64, 2> m_gradientKeys{};
};

} // namespace vexo
