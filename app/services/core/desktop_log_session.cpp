/*
 * Ties one window's log sink, Qt message route and runtime diagnostics to a single lifetime.
 * Startup takes one of two paths: after hold() the route already exists and start() only has to
 * open the file, otherwise start() opens the file first and installs the route afterwards. The
 * coroutines recheck a QPointer after waiting, because the window or its sink may be gone by then.
 */
#include "services/core/desktop_log_session.h"

#include "common/app_folders.h"
#include "common/async_context.h"

#include <QPointer>

namespace vexo {

QCoro::Task<std::unique_ptr<DesktopLogBridge::Registration>> initDesktopLogFileSink(DesktopLogFileSink &sink,
                                                                                     QString filePrefix)
{
    QPointer<DesktopLogFileSink> guard(&sink);
    co_await sink.init(filePrefix);
    if (!guard)
        co_return std::unique_ptr<DesktopLogBridge::Registration>();
    auto route = DesktopLogBridge::install(sink);
    sink.installLifecycleFlush();
    co_return route;
}

QByteArray DesktopLogSession::categoryNameFor(qint64 windowId)
{
    if (windowId == 0)
        return QByteArrayLiteral("vexo.app");
    return QByteArrayLiteral("vexo.meeting.") + QByteArray::number(windowId);
}

DesktopLogSession::DesktopLogSession(qint64 windowId, DesktopLogFileSinkOptions options, QObject *parent)
    : QObject(parent)
    , m_prefix(windowId == 0 ? QStringLiteral("vexo_app_")
                             : DesktopLogFileSink::meetingWindowFilePrefix(QString::number(windowId)))
    , m_supportFolder(options.supportFolder.isEmpty() ? AppFolders::support() : options.supportFolder)
{
    // The sink gets the resolved folder, so it works on the same one that makeExport() and
    // makeClear() pass on.
    options.supportFolder = m_supportFolder;
    options.categoryName = categoryNameFor(windowId);
    m_sink = std::make_unique<DesktopLogFileSink>(std::move(options));
    // Built from a category the sink owns, so the sink is created first here and destroyed last in
    // the destructor.
    m_diagnostics = std::make_unique<DesktopRuntimeDiagnostics>(m_sink->category());
}

DesktopLogSession::~DesktopLogSession()
{
    // A window that closed before its file opened leaves its lines to the main log.
    if (m_held && !m_sink->isInitialised())
        releaseHeld();
    // The route goes first so no message reaches a sink being torn down.
    m_route.reset();
    m_diagnostics.reset();
    m_sink.reset();
}

void DesktopLogSession::hold(QObject *root)
{
    // A repeated hold() keeps the existing route and only claims the further object tree.
    if (!m_route)
        m_route = DesktopLogBridge::install(*m_sink);
    m_held = true;
    if (parent())
        DesktopLogBridge::claimObjectTree(*m_sink, parent());
    DesktopLogBridge::claimObjectTree(*m_sink, root);
}

void DesktopLogSession::releaseHeld()
{
    // Ending the route first keeps new messages from joining the queue that is about to be
    // emptied.
    m_route.reset();
    m_held = false;
    DesktopLogBridge::passOn(m_sink->takePendingLines());
}

QCoro::Task<bool> DesktopLogSession::start()
{
    QPointer<DesktopLogSession> self(this);
    if (m_held) {
        auto opening = m_sink->init(m_prefix);
        const bool opened = co_await std::move(opening);
        if (!self)
            co_return false;
        if (!opened) {
            releaseHeld();
            co_return false;
        }
        m_sink->installLifecycleFlush();
        m_diagnostics->start();
        // The wait ended in the writer's answer, nobody's event: what follows is the window's again.
        ContinueAsOwnerOf back(*this);
        co_await back;
        // Resuming through back is another wait, so self is tested again before m_sink is touched.
        co_return self && m_sink->isInitialised();
    }
    auto route = co_await initDesktopLogFileSink(*m_sink, m_prefix);
    if (!self)
        co_return false;
    m_route = std::move(route);
    // Unlike the held path, this one starts diagnostics even when no file opened; only the result
    // tells the caller.
    m_diagnostics->start();
    co_return m_sink->isInitialised();
}

DesktopLogExport DesktopLogSession::makeExport()
{
    return DesktopLogExport(*m_sink, m_supportFolder, AppFolders::temporary());
}

DesktopLogClear DesktopLogSession::makeClear()
{
    // The callback looks up the open log files when it is called, not when the clear object is
    // made.
    return DesktopLogClear(*m_sink, m_supportFolder, [] { return DesktopLogBridge::openLogFiles(); });
}

} // namespace vexo
