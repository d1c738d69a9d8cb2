#pragma once

#include <QSlider>

namespace vexo {

// The audio card's seek bar: a round-ended track with the played part in the accent (the tertiary
// text colour while disabled) from the start edge, so from the right in a right-to-left window,
// and a thumb at the play position. A press or drag anywhere on the bar moves the position there
// and reports it through sliderMoved. UI thread.
class MeetingAudioProgress : public QSlider
{
    Q_OBJECT

public:
    explicit MeetingAudioProgress(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The played share of the bar, 0 .. 1.
    [[nodiscard]] double fraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] double thumbDiameter() const;
    [[nodiscard]] int valueAt(double x) const;
};

} // namespace vexo
