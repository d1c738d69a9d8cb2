#pragma once

#include "platform/engine/engine_project.h"
#include "platform/engine/engine_window.h"

#include <QTimer>

#include <memory>

namespace vexo::engine {
class WindowBroker;
}
namespace vexo::os {
class HandoverServer;
}

namespace vexo::host {

class DesktopProtocolChannel;

// The main window: hosts the main engine's view, serves the hand-over of later instances, and
// shows itself once the app has drawn its first frame.
class HostWindow : public engine::EngineWindow
{
    Q_OBJECT

public:
    explicit HostWindow(engine::EngineProject project, QWidget *parent = nullptr);
    ~HostWindow() override;

    // Creates the engine, registers plug-ins and channels, runs the app. Hidden until the first
    // frame. False (logged) when the engine or the app could not start.
    bool create(engine::WindowBroker &broker);

    // One hand-over message of a later instance; the answer goes back to it. Kinds other than
    // open-URL and activate are not handled (answer 0) and do not raise the window.
    qint64 handleHandover(quint32 kind, const QByteArray &payload);
    // Whether a later instance can hand over to this window (visible or minimised).
    [[nodiscard]] bool isFindable() const;

signals:
    // The user closed the window (not prevented); the process ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showFirstFrame();

    engine::EngineProject m_project;
    DesktopProtocolChannel *m_protocol = nullptr;
    std::unique_ptr<os::HandoverServer> m_handover;
    QTimer m_firstFrameWatchdog;
    bool m_shown = false;
};

} // namespace vexo::host
