#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "widgets/base/vexo_frame_clock.h"

#include <QElapsedTimer>
#include <QWidget>

#include <optional>

namespace vexo {

// The busy indicator: a faint ring with a quarter arc turning once every 900 ms. Shown spinners
// are turned by their window's one shared frame clock.
class VexoSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit VexoSpinner(QWidget *parent = nullptr);

    void setSize(std::optional<double> size);
    void setColor(std::optional<VexoColor> color);

    [[nodiscard]] double effectiveSize() const;
    [[nodiscard]] VexoColor effectiveColor() const;
    [[nodiscard]] static double strokeWidth(double size) { return size * 1.8 / 24; }
    [[nodiscard]] static double ringRadius(double size) { return size / 3 - strokeWidth(size) / 2; }
    [[nodiscard]] bool isSpinning() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> m_size;
    std::optional<VexoColor> m_color;
    VexoFrameClockLink m_frameClock{this};
    QElapsedTimer m_clock;
};

} // namespace vexo
