#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vexo {

// The 8 x 18 accent bar that blinks after a reply while it streams.
class ChatStreamingCursor : public QWidget
{
    Q_OBJECT

public:
    explicit ChatStreamingCursor(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_controller = nullptr;
    double m_opacity = 1.0;
};

} // namespace vexo
