#pragma once

#include "platform/engine/method_channel.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

class AppContext;

// Ends the recording window in a fixed order: the recorder drained (at most 2 s), the page's
// teardown (at most 3 s), "meeting_exit" to the main window, then the native close. It also
// serves the main window's calls on this window's controller channel. One per recording window.
class MeetingRecordSubWindowExitCoordinator : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 recorderStopTimeoutMs = 2'000;
    static constexpr qint64 teardownTimeoutMs = 3'000;

    explicit MeetingRecordSubWindowExitCoordinator(AppContext &context);

    // Handed over by the record page once it runs.
    std::function<void()> closeRequestHandler;
    std::function<bool()> closeVeto;
    std::function<void()> rerunEntryGateHandler;
    std::function<void()> stopRequestHandler;
    std::function<QCoro::Task<>()> exitTeardown;
    // After the teardown of a window that must end: true once no audio lives only in memory, or
    // the user chose to close anyway; false while another such check runs.
    std::function<QCoro::Task<bool>()> heldAudioCheck;

    // The user closes the window (its close is intercepted).
    void handleWindowCloseEvent();
    QCoro::Task<> completeExit(int needSave = 0, bool openPaywall = false, bool openRecordingPack = false);
    QCoro::Task<> runPrepareExitTeardown();
    // The session is gone: the teardown, the check of the audio held only in memory, then the
    // native close (no "meeting_exit").
    QCoro::Task<> endForLostSession();
    void requestStopFromMain();
    void requestRerunEntryGate();
    // "locale_changed" (through the window's locale), "meeting_rerun_entry_gate", "meeting_request_stop".
    void handleWindowMethod(const engine::MethodCall &call, engine::MethodResultPtr result);
    // Serves the controller channel and intercepts the window's close.
    void install();

    [[nodiscard]] bool exiting() const { return m_exiting; }
    [[nodiscard]] qint64 windowId() const;

private:
    AppContext &m_context;
    bool m_exiting = false;
};

} // namespace vexo
