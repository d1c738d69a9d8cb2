#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

class QWidget;

namespace vexo {

// The one frame timer of a window that drives all of its animated kit pieces (spinners, the
// voiceprint waveform): it runs while at least one of them is shown and stops when the last one
// hides, repainting each on every frame. Lives as a child of the window's top-level widget.
// UI thread only.
class VexoFrameClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;

    // The clock of the widget's top-level window, made on first use.
    [[nodiscard]] static VexoFrameClock *of(QWidget *widget);
    // The clock of the widget's window if one exists yet.
    [[nodiscard]] static VexoFrameClock *existingOf(const QWidget *widget);

    void subscribe(QWidget *animated);
    void unsubscribe(QWidget *animated);

    [[nodiscard]] int subscriberCount() const { return int(m_animated.size()); }
    [[nodiscard]] bool isRunning() const { return m_timer.isActive(); }

private:
    explicit VexoFrameClock(QWidget *window);
    void tick();

    QTimer m_timer{this}; // a child, so the window's timers can be counted
    std::vector<QPointer<QWidget>> m_animated;
};

// Keeps one animated widget subscribed to its window's clock while it is shown: attach on show,
// detach on hide, follow() from painting so a move into another window switches clocks.
class VexoFrameClockLink
{
public:
    explicit VexoFrameClockLink(QWidget *animated) : m_animated(animated) {}
    ~VexoFrameClockLink() { detach(); }
    VexoFrameClockLink(const VexoFrameClockLink &) = delete;
    VexoFrameClockLink &operator=(const VexoFrameClockLink &) = delete;

    void attach();
    void detach();
    void follow();
    [[nodiscard]] bool isRunning() const { return m_clock && m_clock->isRunning(); }

private:
    QWidget *m_animated;
    QPointer<VexoFrameClock> m_clock;
};

} // namespace vexo
