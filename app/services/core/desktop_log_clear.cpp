/*
 * Removes the managed logs and the meeting diagnostic files, then moves the sink on to a fresh
 * file. clearManagedLogs flushes the sink, builds the list of targets, deletes them on a worker
 * thread and restarts the session last. outcomeToast turns the count into a message for the user.
 */
#include "services/core/desktop_log_clear.h"

#include "services/core/desktop_log_file_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace vexo {

DesktopLogClear::DesktopLogClear(DesktopLogFileSink &sink, QString supportFolder,
                                 std::function<QStringList()> filesInUse)
    : m_sink(sink)
    , m_supportFolder(std::move(supportFolder))
    , m_filesInUse(std::move(filesInUse))
{
}

QCoro::Task<DesktopLogClearResult> DesktopLogClear::clearManagedLogs()
{
    co_await m_sink.flush();
    QSet<QString> inUse;
    if (m_filesInUse) {
        // The in-use list may name this sink's own file as well; it stays a target, because
        // restartSessionAfterClear opens another one afterwards.
        const QString own = QFileInfo(m_sink.currentFilePath()).absoluteFilePath();
        for (const QString &path : m_filesInUse()) {
            const QString absolute = QFileInfo(path).absoluteFilePath();
            if (absolute != own)
                inUse.insert(absolute);
        }
    }
    QStringList targets;
    for (const QFileInfo &log : m_sink.listAllLogFiles()) {
        if (!inUse.contains(log.absoluteFilePath()))
            targets << log.absoluteFilePath();
    }
    for (const QString &name : DesktopLogExport::meetingDiagnosticFileNames()) {
        const QFileInfo file(QDir(m_supportFolder).filePath(name));
        if (file.isFile() && !file.isSymLink())
            targets << file.absoluteFilePath();
    }
    // A path that cannot be removed is left uncounted: three targets with one refused give a
    // deletedCount of 2.
    QFuture<int> deleting = QtConcurrent::run([targets] {
        int count = 0;
        for (const QString &path : targets) {
            if (QFile::remove(path))
                ++count;
        }
        return count;
    });
    const int deleted = co_await deleting;
    co_await m_sink.restartSessionAfterClear();
    co_return DesktopLogClearResult{deleted};
}

DesktopLogToast DesktopLogClear::outcomeToast(const std::optional<DesktopLogClearResult> &result, const S &s)
{
    // No result stands for a failed clearing here, whereas a count of 0 is a finished run.
    if (!result)
        return {DesktopLogToast::Tone::danger, s.devLogClearFailed()};
    if (result->deletedCount == 0)
        return {DesktopLogToast::Tone::warning, s.devLogClearNothing()};
    return {DesktopLogToast::Tone::success, s.devLogClearSucceeded(result->deletedCount)};
}

} // namespace vexo
