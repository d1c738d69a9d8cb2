#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QScrollBar;

namespace vexo {

// A thin horizontal scrollbar under what it scrolls (a wide chat table, the meeting detail's tab
// strip): it follows a scroll area's own hidden bar, a press jumps there, a drag moves
// proportionally; under a right-to-left area it runs from the right. Its height stays the same
// whether the thumb shows or not.
class VexoThinScrollbar : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        double trackHeight = 8;
        double thumbHeight = 4;
        double minThumbWidth = 16;
        QColor thumbColor;
    };

    VexoThinScrollbar(QScrollBar *follows, Look look, QWidget *parent = nullptr);

    void setLook(Look look);
    [[nodiscard]] const Look &look() const { return m_look; }

    [[nodiscard]] QRectF thumbRect() const;
    // Fades the thumb in or out over fadeMs; a hidden thumb still takes presses.
    void setRevealed(bool revealed, int fadeMs);
    [[nodiscard]] double thumbOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] bool mirrored() const;

    QPointer<QScrollBar> m_bar;
    Look m_look;
    std::optional<double> m_dragX;
    double m_opacity = 1;
    QVariantAnimation m_fade;
};

} // namespace vexo
