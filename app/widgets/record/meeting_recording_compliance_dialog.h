#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

class VexoButton;
class VexoCheckbox;

// The consent notice before a recording window opens: what is captured and why, two notices, a
// box the user ticks to say everyone was told, and the privacy page. Start stays disabled until
// the box is ticked. Nothing is remembered: it is asked before every recording.
class MeetingRecordingComplianceDialog : public QWidget
{
    Q_OBJECT

public:
    // True only when the user chose Start; the close icon, Not now and a window that goes away
    // answer false. The dialog cannot be dismissed by a click outside. openPrivacy opens the
    // privacy agreement page; the dialog stays open meanwhile.
    static QCoro::Task<bool> show(QWidget *context, std::function<void()> openPrivacy);

    MeetingRecordingComplianceDialog(std::function<void()> openPrivacy, QWidget *parent = nullptr);

    [[nodiscard]] bool ticked() const { return m_ticked; }
    void setTicked(bool ticked);
    // Start reacts only while the box is ticked.
    void bindStartButton(VexoButton *start, std::function<void()> onStart);
    [[nodiscard]] VexoCheckbox *checkbox() const { return m_checkbox; }

private:
    std::function<void()> m_openPrivacy;
    bool m_ticked = false;
    VexoCheckbox *m_checkbox = nullptr;
    VexoButton *m_start = nullptr;
    std::function<void()> m_onStart;
};

} // namespace vexo
