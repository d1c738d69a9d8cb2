/*
 * Carries "meeting saved" and "meeting exit" from the recording window to the main window over one
 * method channel. The sending side packs the arguments and invokes the channel; the main side,
 * once registered, receives them in handleCall, runs the matching listeners and answers. The end
 * of the recording window reaches the closed listeners by two paths, the exit message and the
 * window list's hook, and both then flush the stored audio. A billing request is put off to the
 * event loop, so it follows the listeners and the answer.
 */
#include "services/recording/meeting_record_exit_bridge.h"

#include "app/app_context.h"
#include "services/core/vexo_desktop_window_controller.h"
#include "services/media/audio_recording_handoff_guard.h"
#include "services/recording/meeting_record_window_manager.h"
#include "services/recording/meeting_sub_window_log_bridge.h"
#include "services/upload/window_upload_services.h"

#include <QDebug>
#include <QMetaMethod>
#include <QTimer>

#include <exception>

namespace vexo {

// Tries each type in turn, and the first that matches decides. An integer 2, the string "TRUE", a
// null pointer and a value of some other type all give false, because the comparisons are exact.
bool meetingExitFlag(const engine::StandardValue *value)
{
    if (!value)
        return false;
    if (const bool *b = value->asBool())
        return *b;
    if (const auto *i = value->asInt32())
        return *i == 1;
    if (const auto *l = value->asInt64())
        return *l == 1;
    if (const QString *s = value->asString())
        return *s == QLatin1String("true") || *s == QLatin1String("1");
    return false;
}

MeetingRecordExitBridge &MeetingRecordExitBridge::ensure(AppContext &context)
{
    // The constructor makes the bridge a child of the context, which is how this search finds it
    // on the next call. Only direct children are looked at, so a bridge deeper in the object tree
    // is not picked up.
    if (auto *existing = context.findChild<MeetingRecordExitBridge *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new MeetingRecordExitBridge(context); // owned by the context
}

MeetingRecordExitBridge::MeetingRecordExitBridge(AppContext &context)
    : QObject(&context)
    , m_context(context)
{
}

void MeetingRecordExitBridge::notifyMeetingSaved(const std::optional<QString> &meetingId)
{
    if (!m_context.windows())
        return;
    engine::ValueMap arguments;
    // With no id, or an empty one, the message still goes out, just without the key.
    if (meetingId && !meetingId->isEmpty())
        arguments.emplace(QStringLiteral("meetingId"), *meetingId);
    engine::MethodResponse response;
    response.onError = [](const engine::MethodError &) {
        qWarning().noquote() << "[MeetingRecordExitBridge] notifyMeetingSaved failed: error answer";
    };
    VexoDesktopWindowChannel::unidirectional(*m_context.windows(), VexoDesktopWindowChannel::kMeetingWindow)
        .invokeMethod(kMeetingSaved, arguments, std::move(response));
}

void MeetingRecordExitBridge::notifyMeetingExit(int needSave, bool openPaywall, bool openRecordingPack,
                                                const QString &windowId, engine::MethodResponse response)
{
    // Without a window manager nothing is sent and neither callback of `response` runs, so a
    // caller must not wait for an answer.
    if (!m_context.windows())
        return;
    engine::ValueMap arguments;
    arguments.emplace(QStringLiteral("needSave"), std::int32_t(needSave));
    arguments.emplace(QStringLiteral("windowId"), windowId);
    // The two flags are sent only when set; on the other side a missing key reads as false through
    // meetingExitFlag.
    if (openPaywall)
        arguments.emplace(QStringLiteral("openPaywall"), true);
    if (openRecordingPack)
        arguments.emplace(QStringLiteral("openRecordingPack"), true);
    VexoDesktopWindowChannel::unidirectional(*m_context.windows(), VexoDesktopWindowChannel::kMeetingWindow)
        .invokeMethod(kMeetingExit, arguments, std::move(response));
}

void MeetingRecordExitBridge::registerMainWindow()
{
    if (m_registered)
        return;
    // Set before the wiring and also when there is no window manager, so the channel handler and
    // the hook are installed at most once, and a later call does not make up for a missing
    // manager.
    m_registered = true;
    if (m_context.windows()) {
        VexoDesktopWindowChannel::unidirectional(*m_context.windows(), VexoDesktopWindowChannel::kMeetingWindow)
            .setMethodCallHandler([this](const engine::MethodCall &call, engine::MethodResultPtr result) {
                handleCall(call, std::move(result));
            });
        MeetingRecordWindowManager &manager = MeetingRecordWindowManager::ensure(m_context);
        // The hook is in place before the manager starts to follow the window list, so a closing
        // noticed from then on reaches the closed listeners.
        manager.setWindowClosedHook([this] { notifyWindowClosedFromLifecycle(); });
        manager.followWindowList();
        manager.syncMeetingWindowState();
    }
    MeetingSubWindowLogBridge::ensure(m_context).startForwardingToConsole();
    qInfo().noquote() << "[MeetingRecordExitBridge] registerMainWindow ok";
}

int MeetingRecordExitBridge::addSavedListener(std::function<void()> listener)
{
    // Both lists draw tokens from one counter, so a token names one listener across the two. If
    // the first saved listener gets 1 and a closed listener then gets 2, removeListener(2) leaves
    // the saved list as it was.
    m_saved.append({m_nextToken, std::move(listener)});
    return m_nextToken++;
}

int MeetingRecordExitBridge::addClosedListener(std::function<void()> listener)
{
    m_closed.append({m_nextToken, std::move(listener)});
    return m_nextToken++;
}

void MeetingRecordExitBridge::removeListener(int token)
{
    const auto matches = [token](const auto &entry) { return entry.first == token; };
    m_saved.removeIf(matches);
    m_closed.removeIf(matches);
}

void MeetingRecordExitBridge::runListeners(const QList<QPair<int, std::function<void()>>> &listeners,
                                           const char *failure)
{
    // A copy: a listener may remove itself. One that throws keeps neither the others, the flush
    // of the stored audio nor the recording window's answer from happening.
    for (const auto &[token, listener] : QList(listeners)) {
        Q_UNUSED(token);
        if (!listener)
            continue;
        try {
            listener();
        } catch (const std::exception &error) {
            qWarning().noquote() << QString::fromLatin1(failure) + QString::fromUtf8(error.what());
        } catch (...) {
            qWarning().noquote() << QString::fromLatin1(failure) + QStringLiteral("unknown error");
        }
    }
}

// The exit message runs the same listeners, and this class keeps no record of having run them, so
// a closed listener must cope with being called from either path.
void MeetingRecordExitBridge::notifyWindowClosedFromLifecycle()
{
    runListeners(m_closed, "[MeetingRecordExitBridge] window closed listeners failed: ");
    flushStoredAudio();
}

void MeetingRecordExitBridge::flushStoredAudio()
{
    // The recording window may have left its gaps behind: an "exit anyway" after a failed stop, a
    // stop without network, a crash. Signed out, the flush does nothing.
    qInfo("[MEETING][BACKFILL] recording window gone: flushing stored meeting audio");
    (void)WindowUploadServices::ensure(m_context).flushAllPending(); // not awaited
}

// Each branch answers `result` exactly once: success for the two known methods, an error for other
// names. For an exit the order is marking, listeners, flush, then the answer.
void MeetingRecordExitBridge::handleCall(const engine::MethodCall &call, engine::MethodResultPtr result)
{
    if (call.method == kMeetingSaved) {
        qInfo().noquote() << "[MeetingRecordExitBridge] meeting_saved via channel";
        runListeners(m_saved, "[MeetingRecordExitBridge] meeting_saved listeners failed: ");
        result->success();
        return;
    }
    if (call.method != kMeetingExit) {
        result->error(QStringLiteral("not_implemented"), QStringLiteral("Not implemented: ") + call.method);
        return;
    }
    const engine::StandardValue &arguments = call.arguments;
    const engine::StandardValue *windowIdValue = arguments.find(QStringLiteral("windowId"));
    // A missing id or one that is not a string becomes empty, which skips the marking below but
    // not the rest of the exit.
    const QString windowId = windowIdValue && windowIdValue->asString() ? *windowIdValue->asString() : QString();
    const bool paywall = meetingExitFlag(arguments.find(QStringLiteral("openPaywall")));
    const bool pack = meetingExitFlag(arguments.find(QStringLiteral("openRecordingPack")));
    qInfo().noquote() << QStringLiteral("[MeetingRecordExitBridge] meeting_exit begin windowId=%1 openPaywall=%2 "
                                        "openRecordingPack=%3 closedListeners=%4")
                             .arg(windowId)
                             .arg(paywall ? "true" : "false")
                             .arg(pack ? "true" : "false")
                             .arg(m_closed.size());
    // Marked ahead of the listeners, so they run with the window already known as closing.
    if (!windowId.isEmpty() && m_context.windows())
        MeetingRecordWindowManager::ensure(m_context).markSubWindowClosing(windowId);
    AudioRecordingHandoffGuard::of(m_context).markMeetingExit();
    runListeners(m_closed, "[MeetingRecordExitBridge] meeting_exit closedListeners failed: ");
    flushStoredAudio();
    if (paywall || pack) {
        // After the frame that follows; with both set only the plans dialog opens.
        QTimer::singleShot(0, this, [this, paywall, pack] {
            // With no receiver connected by the time the timer fires, the request is logged and
            // dropped, not kept for later.
            if (!isSignalConnected(QMetaMethod::fromSignal(&MeetingRecordExitBridge::billingRequested))) {
                qInfo().noquote() << "[MeetingRecordExitBridge] follow-up skipped: no main context";
                return;
            }
            // Paywall alone or with the pack gives (true, false); the pack alone gives (false,
            // true).
            emit billingRequested(paywall, pack && !paywall);
        });
    }
    qInfo().noquote().nospace() << "[MeetingRecordExitBridge] meeting_exit done windowId=" << windowId;
    result->success();
}

} // namespace vexo
