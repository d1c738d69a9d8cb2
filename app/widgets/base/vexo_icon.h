#pragma once

#include "theme/design_style/vexo_css_color.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace vexo {

// The two rules about icon assets; both compare whole path strings.
struct VexoIcons
{
    // Direction-bearing icons that flip under right-to-left text.
    [[nodiscard]] static bool mirrorsInRtl(const QString &asset);
    // Marks of outside services, drawn in their own colours and never tinted.
    [[nodiscard]] static bool isBrandAsset(const QString &asset);
    [[nodiscard]] static QString assetPath(const QString &name)
    {
        return QStringLiteral("assets/icons/vexo/") + name + QStringLiteral(".svg");
    }
};

// The size and colour a slot (button, field, chip) gives the icons inside it.
struct VexoIconTheme
{
    std::optional<double> size;
    std::optional<VexoColor> color;

    static void set(QWidget *slot, const VexoIconTheme &theme);
    // The nearest slot's icon theme at or above widget; empty when there is none.
    [[nodiscard]] static VexoIconTheme of(const QWidget *widget);
};

// A glyph of the app's set as widget draws it: from its window's icon cache (a passing one outside
// any window), at size, tinted unless tint is none, mirrored when asked.
[[nodiscard]] QPixmap vexoGlyphPixmap(const QWidget &widget, const QString &asset, double size,
                                      const std::optional<QColor> &tint, bool mirrored);
// Paints pixmap centred in widget.
void paintVexoGlyphCentred(QWidget &widget, const QPixmap &pixmap);

// An SVG icon of the app's set, tinted to its colour (or its slot's) unless it is a brand mark.
class VexoIcon : public QWidget
{
    Q_OBJECT

public:
    explicit VexoIcon(QString asset, QWidget *parent = nullptr);

    void setSize(std::optional<double> size);
    // Another icon of the set in the same place (play and pause).
    void setAsset(QString asset);
    void setColor(std::optional<VexoColor> color);
    void setSemanticLabel(const QString &label);
    void setMatchTextDirection(std::optional<bool> match);
    // Turns the glyph about its centre, clockwise, in whole turns (0.5 points a chevron back).
    void setTurns(double turns);
    [[nodiscard]] double turns() const { return m_turns; }

    [[nodiscard]] const QString &asset() const { return m_asset; }
    [[nodiscard]] double effectiveSize() const;
    [[nodiscard]] std::optional<VexoColor> effectiveTint() const;
    [[nodiscard]] bool isMirrored() const;
    // The pixmap the next paint draws.
    [[nodiscard]] QPixmap renderedPixmap() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_asset;
    std::optional<double> m_size;
    std::optional<VexoColor> m_color;
    std::optional<bool> m_matchTextDirection;
    double m_turns = 0.0;
};

} // namespace vexo
