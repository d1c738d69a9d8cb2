/*
 * Finds, opens, focuses and stops a recording window, with the engine's window list as the source
 * of truth and m_openWindowId as a cached answer. findOpenRecordWindow scans that list and leaves
 * out ids in m_closingWindowIds; the open path and the stop path both act on its result.
 * syncMeetingWindowState prunes the closing set, refreshes the cached id and runs the closed hook
 * when a known window has disappeared. The timer from followWindowList triggers that sync, and the
 * stop path runs it before looking for a window.
 */
#include "services/recording/meeting_record_window_manager.h"

#include "app/app_context.h"
#include "platform/engine/engine_api.h"
#include "services/core/vexo_desktop_window_controller.h"
#include "services/recording/meeting_window_arguments.h"

#include <QDebug>
#include <QTimer>

namespace vexo {

// The manager is a direct child of the context, so the child lookup doubles as the instance store
// and later calls return the same object. context.windows() must be non-null on the first call,
// because it is dereferenced to build the manager.
MeetingRecordWindowManager &MeetingRecordWindowManager::ensure(AppContext &context)
{
    if (auto *existing = context.findChild<MeetingRecordWindowManager *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    Q_ASSERT(context.windows());
    return *new MeetingRecordWindowManager(*context.windows(), &context); // owned by the context
}

MeetingRecordWindowManager::MeetingRecordWindowManager(engine::WindowManager &windows, QObject *parent)
    : QObject(parent)
    , m_windows(windows)
{
}

std::optional<qint64> MeetingRecordWindowManager::findOpenRecordWindow() const
{
    for (const qint64 id : m_windows.windowIds()) {
        // Closing ids are stored as strings, so the number is converted first: window 7 is skipped
        // when the set holds "7". Such a window can still be listed while it shuts down.
        if (m_closingWindowIds.contains(QString::number(id)))
            continue;
        if (MeetingWindowArguments::fromArguments(m_windows.windowArguments(id)).isMeetingRecord)
            return id;
    }
    return std::nullopt;
}

bool MeetingRecordWindowManager::openMeetingRecord(std::optional<QString> scheduleId, std::optional<QString> scheduleTitle)
{
    if (const std::optional<qint64> open = findOpenRecordWindow()) {
        VexoDesktopWindowController window(m_windows, *open);
        if (window.show()) {
            m_windows.focus(*open);
            m_openWindowId = open;
            // The open window keeps its own schedule; it only checks again whether it can start.
            engine::MethodResponse response;
            // A copy of the id, so the error callbacks do not depend on the local optional if they
            // run after this function has returned.
            const qint64 id = *open;
            response.onError = [id](const engine::MethodError &error) {
                qWarning().noquote().nospace() << "[MeetingRecordWindowManager] rerun gate invoke failed windowId=" << id
                                     << ' ' << error.code << ' ' << error.message;
            };
            response.onNotImplemented = [id] {
                qWarning().noquote().nospace() << "[MeetingRecordWindowManager] rerun gate invoke failed windowId=" << id
                                     << " not implemented";
            };
            window.invokeMethod(kRerunEntryGate, {}, std::move(response));
            qInfo().noquote().nospace() << "[MeetingRecordWindowManager] focus+rerun gate windowId=" << *open;
            return true;
        }
        // A failed show() does not end the call: control goes on to create a new window with the
        // requested schedule.
        qWarning().noquote() << "[MeetingRecordWindowManager] focus existing failed: window" << *open;
    }
    const auto created = VexoDesktopWindowController::create(
        m_windows, MeetingWindowArguments::meetingRecord(std::move(scheduleId), std::move(scheduleTitle)).toArguments());
    if (!created) {
        qWarning().noquote() << "[MeetingRecordWindowManager] create window failed: no window";
        return false;
    }
    m_openWindowId = created->windowId();
    qInfo().noquote().nospace() << "[MeetingRecordWindowManager] created windowId=" << created->windowId();
    return true;
}

bool MeetingRecordWindowManager::focusAndRequestStopIfOpen()
{
    // Syncing first refreshes the cached id, and it may run the closed hook before this method
    // returns.
    syncMeetingWindowState();
    const std::optional<qint64> open = findOpenRecordWindow();
    if (!open)
        return false;
    VexoDesktopWindowController window(m_windows, *open);
    // A failed show() is only logged. The stop request is still sent and the result is still true.
    if (!window.show())
        qWarning().noquote() << "[MeetingRecordWindowManager] focusAndRequestStop multi_window failed: show" << *open;
    m_windows.focus(*open);
    m_openWindowId = open;
    window.invokeMethod(kRequestStop);
    qInfo().noquote().nospace() << "[MeetingRecordWindowManager] focusAndRequestStop: multi_window id=" << *open;
    return true;
}

void MeetingRecordWindowManager::syncMeetingWindowState()
{
    const QList<qint64> live = m_windows.windowIds();
    qInfo().noquote() << QStringLiteral("[MeetingRecordWindowManager] syncMeetingWindowState live=%1 open=%2 closing=%3")
                             .arg(live.size())
                             .arg(m_openWindowId ? QString::number(*m_openWindowId) : QStringLiteral("null"))
                             .arg(m_closingWindowIds.size());
    QSet<QString> liveIds;
    for (const qint64 id : live)
        liveIds.insert(QString::number(id));
    // Forgets closing ids whose windows have left the list: closing {3, 5} with live {1, 5} leaves
    // {5}.
    m_closingWindowIds.intersect(liveIds);
    const std::optional<qint64> previous = m_openWindowId;
    m_openWindowId = findOpenRecordWindow();
    // Only the change from a known window to none counts, so repeated syncs with no window run the
    // hook once at most.
    if (previous && !m_openWindowId) {
        qInfo().noquote().nospace() << "[MeetingRecordWindowManager] window vanished previousId=" << *previous;
        if (m_windowClosedHook)
            m_windowClosedHook();
    }
}

void MeetingRecordWindowManager::followWindowList(int intervalMs)
{
    // The child timer marks the poll as installed; a second call returns here and its interval is
    // ignored.
    if (findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *poll = new QTimer(this); // owned by the manager
    connect(poll, &QTimer::timeout, this, [this] {
        // The full sync logs on every run, so it is started only once the known id is missing from
        // the list.
        if (m_openWindowId && !m_windows.windowIds().contains(*m_openWindowId))
            syncMeetingWindowState();
    });
    poll->start(intervalMs);
    qInfo().noquote() << "[MeetingRecordWindowManager] installMainWindowLifecycle";
}

void MeetingRecordWindowManager::markSubWindowClosing(const QString &windowId)
{
    if (windowId.isEmpty())
        return;
    m_closingWindowIds.insert(windowId);
    // Clearing the cached id here also idles the poll, which does nothing while no window is
    // known.
    if (m_openWindowId && QString::number(*m_openWindowId) == windowId)
        m_openWindowId.reset();
}

QCoro::Task<bool> focusMeetingRecordWindowAndRequestStop(AppContext &context)
{
    // Checked before ensure(), which needs a window manager; without one there is no window to
    // stop.
    if (!context.windows())
        co_return false;
    co_return MeetingRecordWindowManager::ensure(context).focusAndRequestStopIfOpen();
}

} // namespace vexo
