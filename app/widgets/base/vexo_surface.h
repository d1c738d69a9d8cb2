#pragma once

#include "theme/design_style/vexo_css_color.h"

#include <QMargins>
#include <QWidget>

#include <memory>
#include <optional>

namespace vexo {

class VexoShadowPainter;

enum class VexoSurfaceVariant { card, subtle, elevated, outline };

// The rounded panel most cards, trays and settings groups stand on. The shadow is drawn inside
// the widget's margin (shadowMargin) so children never cover it.
class VexoSurface : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        VexoSurfaceVariant variant = VexoSurfaceVariant::card;
        std::optional<QMargins> padding; // default: insetCard on all sides
        std::optional<double> radius;
        bool clip = false;
        int shadowMargin = 0;
        std::optional<double> width; // the box's fixed size, shadow margin excluded
        std::optional<double> height;
        bool border = false; // a one-unit borderDefault line and card corners on any fill (outline always has the line)
        bool accentBorder = false; // instead, a 1.5-unit actionAccent line: the item a panel puts forward
        bool shadow = true; // the variant's depth (card, elevated); off for a flat row on the card's fill
    };

    explicit VexoSurface(Options options, QWidget *parent = nullptr);
    ~VexoSurface() override;

    // The surface lays the child out inside its padding and owns it.
    void setChild(QWidget *child);
    [[nodiscard]] VexoColor fillColor() const;
    [[nodiscard]] std::optional<VexoColor> borderColor() const;
    [[nodiscard]] double borderWidth() const;
    [[nodiscard]] double radius() const;
    [[nodiscard]] QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();

    Options m_options;
    std::unique_ptr<VexoShadowPainter> m_shadows;
};

// A one-unit line in borderDefault (or a given colour).
class VexoDivider : public QWidget
{
    Q_OBJECT

public:
    explicit VexoDivider(Qt::Orientation axis = Qt::Horizontal, std::optional<VexoColor> color = std::nullopt,
                         QWidget *parent = nullptr);
    [[nodiscard]] VexoColor lineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<VexoColor> m_color;
};

} // namespace vexo
