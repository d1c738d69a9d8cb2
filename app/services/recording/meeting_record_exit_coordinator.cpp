/*
 * Runs the recording window's side of closing: it intercepts the native close, lets the page veto
 * it or take it over, and otherwise tears down and closes the window itself. There are two ways
 * out. completeExit stops the recorder, runs the page's teardown, notifies the main window and
 * closes; endForLostSession runs the teardown and an optional check, then closes without
 * notifying. Both share m_exiting, which keeps a second exit from starting, and both look again
 * after their waits whether the coordinator still exists. The steps that can hang have a time
 * limit.
 */
#include "services/recording/meeting_record_exit_coordinator.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "platform/engine/engine_api.h"
#include "services/core/vexo_desktop_window_controller.h"
#include "services/core/window_locale.h"
#include "services/media/audio_recorder_service.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/recording/meeting_record_window_manager.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace vexo {

MeetingRecordSubWindowExitCoordinator::MeetingRecordSubWindowExitCoordinator(AppContext &context)
    : QObject(&context)
    , m_context(context)
{
}

qint64 MeetingRecordSubWindowExitCoordinator::windowId() const
{
    return m_context.windowId();
}

void MeetingRecordSubWindowExitCoordinator::install()
{
    engine::WindowManager *windows = m_context.windows();
    if (!windows)
        return;
    // The window manager keeps these callbacks, possibly longer than the coordinator lives, so
    // they hold a QPointer. A call that comes too late is answered as not implemented instead of
    // being left open.
    VexoDesktopWindowController::setWindowMethodHandler(
        *windows, [self = QPointer(this)](const engine::MethodCall &call, engine::MethodResultPtr result) {
            if (self)
                self->handleWindowMethod(call, std::move(result));
            else
                result->notImplemented();
        });
    // Stays on until one of the two exits turns it off right before its own close call; until then
    // a native close request is a matter for the listener below.
    windows->setPreventClose(windowId(), true);
    windows->setCloseListener(windowId(), [self = QPointer(this)] {
        if (self)
            self->handleWindowCloseEvent();
    });
}

void MeetingRecordSubWindowExitCoordinator::handleWindowMethod(const engine::MethodCall &call, engine::MethodResultPtr result)
{
    // The locale gets first refusal. The result is handed over without a move, because on false it
    // is still needed to answer below.
    if (WindowLocale *locale = WindowLocale::of(m_context); locale && locale->handleWindowMethod(call, result))
        return;
    // Both requests are answered with success once passed on, even when the page has bound no
    // handler, so success does not mean that anything was stopped or rerun.
    if (call.method == MeetingRecordWindowManager::kRerunEntryGate) {
        requestRerunEntryGate();
        result->success();
    } else if (call.method == MeetingRecordWindowManager::kRequestStop) {
        requestStopFromMain();
        result->success();
    } else {
        result->error(QStringLiteral("not_implemented"), QStringLiteral("Not implemented: ") + call.method);
    }
}

void MeetingRecordSubWindowExitCoordinator::requestStopFromMain()
{
    // The window comes to the front before the handler runs, so whatever the page then shows is in
    // view. This happens without a bound handler too.
    if (engine::WindowManager *windows = m_context.windows()) {
        windows->show(windowId());
        windows->focus(windowId());
    }
    if (stopRequestHandler)
        stopRequestHandler();
    else
        qInfo().noquote() << "[MeetingRecordSubWindowExit] request stop: no handler bound";
}

void MeetingRecordSubWindowExitCoordinator::requestRerunEntryGate()
{
    if (engine::WindowManager *windows = m_context.windows()) {
        windows->show(windowId());
        windows->focus(windowId());
    }
    if (rerunEntryGateHandler)
        rerunEntryGateHandler();
    else
        qInfo().noquote() << "[MeetingRecordSubWindowExit] rerun gate: no handler bound";
}

void MeetingRecordSubWindowExitCoordinator::handleWindowCloseEvent()
{
    // The order matters: a running exit swallows further close requests, then the page may veto,
    // then a bound handler takes the request over entirely. Only without such a handler does the
    // exit start here, with completeExit's default arguments.
    if (m_exiting) {
        qInfo().noquote() << "[MeetingRecordSubWindowExit] close ignored: exit running";
        return;
    }
    if (closeVeto && closeVeto()) {
        qInfo().noquote() << "[MeetingRecordSubWindowExit] close held: page busy";
        return;
    }
    if (closeRequestHandler)
        closeRequestHandler();
    else
        (void)completeExit();
}

QCoro::Task<> MeetingRecordSubWindowExitCoordinator::runPrepareExitTeardown()
{
    if (exitTeardown) {
        SystemClock clock;
        // A teardown that throws must not keep the window from closing.
        auto wrapped = [](std::function<QCoro::Task<>()> teardown) -> AudioTask<Done> {
            try {
                QCoro::Task<> running = teardown();
                co_await std::move(running);
            } catch (const std::exception &error) {
                co_return AudioError::other(QString::fromUtf8(error.what()));
            } catch (...) {
                co_return AudioError::other(QStringLiteral("unknown failure"));
            }
            co_return Done{};
        };
        const AudioError timedOut = AudioError::timeout({});
        AudioTask<Done> waiting = withTimeout(clock, wrapped(exitTeardown), teardownTimeoutMs, timedOut);
        // No member is touched after this wait, so the coordinator may go away in the meantime;
        // the callers check their own QPointer. A timeout or failure is only logged, and the exit
        // goes on.
        const Result<Done> done = co_await std::move(waiting);
        if (!done.ok() && done.error().kind == AudioError::Kind::Timeout)
            qWarning().noquote() << "[MeetingRecordSubWindowExit] prepare exit timeout";
        else if (!done.ok())
            qWarning().noquote() << "[MeetingRecordSubWindowExit] prepare exit failed: " + done.error().text();
    }
    qInfo().noquote() << "[MeetingRecordSubWindowExit] prepareExit done";
}

// m_exiting is set only just before the close, so a completeExit begun during the teardown or the
// check wins, and this run gives way at its next look.
QCoro::Task<> MeetingRecordSubWindowExitCoordinator::endForLostSession()
{
    if (m_exiting)
        co_return;
    QPointer<MeetingRecordSubWindowExitCoordinator> self(this);
    co_await runPrepareExitTeardown();
    if (!self || m_exiting)
        co_return;
    if (heldAudioCheck) {
        auto checking = heldAudioCheck();
        // On false the window stays open and m_exiting is still unset, so a later close request or
        // call can start again, teardown included.
        const bool go = co_await std::move(checking);
        if (!self || !go || m_exiting)
            co_return;
    }
    m_exiting = true;
    if (engine::WindowManager *windows = m_context.windows()) {
        windows->setPreventClose(windowId(), false);
        if (!windows->close(windowId())) {
            qWarning().noquote() << "[MeetingRecordSubWindowExit] close failed: window refused";
            m_exiting = false;
        }
    }
}

QCoro::Task<> MeetingRecordSubWindowExitCoordinator::completeExit(int needSave, bool openPaywall, bool openRecordingPack)
{
    if (m_exiting) {
        qInfo().noquote() << "[MeetingRecordSubWindowExit] completeExit ignored (busy)";
        co_return;
    }
    // Set before the first wait, so repeated close events and calls are ignored for the whole
    // exit.
    m_exiting = true;
    QPointer<MeetingRecordSubWindowExitCoordinator> self(this);
    qInfo().noquote() << QStringLiteral("[MeetingRecordSubWindowExit] completeExit begin windowId=%1 needSave=%2 "
                                        "openPaywall=%3 openRecordingPack=%4")
                             .arg(windowId())
                             .arg(needSave)
                             .arg(openPaywall ? "true" : "false")
                             .arg(openRecordingPack ? "true" : "false");
    AudioRecorderService &recorder = AudioRecorderService::of(m_context);
    // Dropped before the stop, so no further frames are handed to the page while the recorder
    // winds down.
    recorder.onAudioFrame = nullptr;
    SystemClock clock;
    const AudioError timedOut = AudioError::timeout({});
    AudioTask<Done> stopping = withTimeout(clock, recorder.stopRecording(), recorderStopTimeoutMs, timedOut);
    const Result<Done> stopped = co_await std::move(stopping);
    // The window's objects may be destroyed during a wait, so each wait is followed by this check
    // before a member is used again.
    if (!self)
        co_return;
    // Neither outcome ends the exit: a recorder that hangs or fails to stop costs at most a log
    // line and the time limit.
    if (!stopped.ok() && stopped.error().kind == AudioError::Kind::Timeout)
        qWarning().noquote() << "[MeetingRecordSubWindowExit] recorder stop timeout";
    else if (!stopped.ok())
        qWarning().noquote() << "[MeetingRecordSubWindowExit] recorder stop failed: " + stopped.error().text();
    (void)co_await sleepFor(clock, 120);
    if (!self)
        co_return;
    qInfo().noquote() << "[MeetingRecordSubWindowExit] recorder drained";
    // Comes after the recorder's stop and the short pause, so the page tears down once the
    // recorder has had its chance to finish.
    co_await runPrepareExitTeardown();
    if (!self)
        co_return;
    // The close does not wait for the answer: reaching the main window never keeps this one open.
    engine::MethodResponse answered;
    // The callbacks capture nothing, so an answer may arrive after the coordinator is gone.
    answered.onError = [](const engine::MethodError &error) {
        qWarning().noquote().nospace() << "[MeetingRecordSubWindowExit] notify failed: " << error.code << ' ' << error.message;
    };
    answered.onNotImplemented = [] {
        qWarning().noquote() << "[MeetingRecordSubWindowExit] notify failed: no main window handler";
    };
    // The id travels as decimal text, 7 as "7", because the receiving side accepts the window id
    // only as a string.
    MeetingRecordExitBridge::ensure(m_context).notifyMeetingExit(needSave, openPaywall, openRecordingPack,
                                                                 QString::number(windowId()), std::move(answered));
    qInfo().noquote() << "[MeetingRecordSubWindowExit] notify main ok";
    qInfo().noquote() << "[MeetingRecordSubWindowExit] native close begin";
    engine::WindowManager *windows = m_context.windows();
    // After the message has left: the channel goes with the window.
    QTimer::singleShot(0, this, [this, windows] {
        if (!windows)
            return;
        windows->setPreventClose(windowId(), false);
        if (windows->close(windowId())) {
            qInfo().noquote() << "[MeetingRecordSubWindowExit] native close requested";
        } else {
            qWarning().noquote() << "[MeetingRecordSubWindowExit] close failed: window refused";
            // A refused close leaves the window open, so the flag is released to let a later close
            // request run the exit again.
            m_exiting = false;
        }
    });
}

} // namespace vexo
