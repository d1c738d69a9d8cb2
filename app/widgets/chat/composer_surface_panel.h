#pragma once

#include <QWidget>

#include <optional>

namespace vexo {

// A card of the composer's add menu: fixed width, padding, a rounded box in the surface colour
// that clips its child, and an optional height limit.
class ComposerSurfacePanel : public QWidget
{
    Q_OBJECT

public:
    ComposerSurfacePanel(double width, double padding, QWidget *child, std::optional<double> maxHeight = std::nullopt,
                         QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *m_child;
};

} // namespace vexo
