#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace vexo {

// The add-on tiles' radio: a 24 x 24 ring of 2 units, accent when selected and the neutral border
// colour otherwise, around an accent dot of 10 units when selected; the dot grows or shrinks over
// 120 ms when the selection moves.
class AddonRadioIndicator : public QWidget
{
public:
    static constexpr int kSide = 24;
    static constexpr double kDotSide = 10.0;

    // wasSelected: what the tile showed before this redraw, so a moved selection animates.
    AddonRadioIndicator(bool selected, bool wasSelected, QWidget *parent = nullptr);

    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] double dotSide() const { return m_dot; }
    [[nodiscard]] QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    double m_dot;
    QVariantAnimation m_grow;
};

} // namespace vexo
