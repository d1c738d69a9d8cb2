#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QPainter;
class QPointF;
class QRect;
class QTextLayout;

namespace vexo {

// One line of plain text shaped once and drawn from its glyphs: a widget that paints the same
// text again (a hover, a press, a neighbour's repaint) keeps the line rather than shaping it on
// every paint. The line reads in the given direction; it is never wrapped. With tabularFigures its
// digits stand at equal advances.
class VexoShapedLine
{
public:
    VexoShapedLine();
    VexoShapedLine(const QString &text, const QFont &font, Qt::LayoutDirection direction, bool tabularFigures = false);
    VexoShapedLine(VexoShapedLine &&) noexcept;
    VexoShapedLine &operator=(VexoShapedLine &&) noexcept;
    ~VexoShapedLine();

    [[nodiscard]] bool isShaped() const { return m_layout != nullptr; }
    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const QFont &font() const { return m_font; }
    [[nodiscard]] Qt::LayoutDirection direction() const { return m_direction; }
    // The line's natural advance in pixels.
    [[nodiscard]] double width() const { return m_width; }
    // Draws the line in the painter's pen with its left end at x and its baseline at y.
    void draw(QPainter &p, const QPointF &baselineLeft) const;
    // The same, with the characters from..to (logical positions) drawn in selectedColour; an
    // invalid colour keeps them in the pen's.
    void draw(QPainter &p, const QPointF &baselineLeft, int from, int to, const QColor &selectedColour) const;
    // The logical position nearest x, measured from the line's left end (right-to-left correct).
    [[nodiscard]] int positionAt(double x) const;
    // The horizontal stretches, from the line's left end, that the characters from..to cover: one
    // for a line of one direction, more where a selection crosses runs of both.
    [[nodiscard]] QList<std::pair<double, double>> extentsOf(int from, int to) const;

private:
    QString m_text;
    QFont m_font;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    std::unique_ptr<QTextLayout> m_layout;
    double m_width = 0;
    double m_ascent = 0;
};

// A one-line label cut to its box's width with an ellipsis and drawn at the box's start edge,
// centred in its height. Shaped again only when its text, width, font or direction changes.
class VexoElidedLine
{
public:
    // direction: the widget's; the label reads in its own text's direction.
    void draw(QPainter &p, const QString &text, const QFont &font, const QRect &box, Qt::LayoutDirection direction);
    // How many times the label has been shaped.
    [[nodiscard]] int shapes() const { return m_shapes; }

private:
    VexoShapedLine m_line;
    QString m_text;
    int m_width = -1;
    int m_shapes = 0;
};

} // namespace vexo
