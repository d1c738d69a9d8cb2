#pragma once

#include <QWidget>

#include <functional>

namespace vexo {

// Covers an editor dialog with the scrim and asks whether to drop the unsaved changes:
// continue editing (also the panel's close control) or discard.
class MeetingMinutesDiscardOverlay : public QWidget
{
    Q_OBJECT

public:
    MeetingMinutesDiscardOverlay(std::function<void()> onContinue, std::function<void()> onDiscard, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vexo
