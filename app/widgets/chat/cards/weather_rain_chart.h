#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

namespace vexo {

// The precipitation chart of the rain card: grid at 0, 50 and 100 %, a smoothed line with its
// area, highlighted hours as dots and the hour labels below.
class WeatherRainChart : public QWidget
{
    Q_OBJECT

public:
    WeatherRainChart(QStringList xLabels, QList<double> yValues, QStringList highlights, double labelGap,
                     double hourLabelOffset, QWidget *parent = nullptr);

    // Indexes of the points drawn as highlight dots.
    [[nodiscard]] QList<int> highlightedPoints() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_x;
    QList<double> m_y;
    QStringList m_highlights;
    double m_labelGap;
    double m_hourLabelOffset;
};

} // namespace vexo
