#include "services/core/desktop_log_session.h"

#include "common/app_folders.h"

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
    options.supportFolder = m_supportFolder;
    options.categoryName = categoryNameFor(windowId);
    m_sink = std::make_unique<DesktopLogFileSink>(std::move(options));
    m_diagnostics = std::make_unique<DesktopRuntimeDiagnostics>(m_sink->category());
}

DesktopLogSession::~DesktopLogSession()
{
    // The route goes first so no message reaches a sink being torn down.
    m_route.reset();
    m_diagnostics.reset();
    m_sink.reset();
}

QCoro::Task<bool> DesktopLogSession::start()
{
    QPointer<DesktopLogSession> self(this);
    auto route = co_await initDesktopLogFileSink(*m_sink, m_prefix);
    if (!self)
        co_return false;
    m_route = std::move(route);
    m_diagnostics->start();
    co_return m_sink->isInitialised();
}

DesktopLogExport DesktopLogSession::makeExport()
{
    return DesktopLogExport(*m_sink, m_supportFolder, AppFolders::temporary());
}

DesktopLogClear DesktopLogSession::makeClear()
{
    return DesktopLogClear(*m_sink, m_supportFolder, [] { return DesktopLogBridge::openLogFiles(); });
}

} // namespace vexo
