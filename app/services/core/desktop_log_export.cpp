/*
 * Gathers log files, packs the recent ones into a zip and copies that to a place the user picks.
 * exportRecentDays drives the path: collectCandidateEntries flushes the sink and lists files,
 * filterRecentFiles thins them, createZipFromEntries writes a temporary archive through writeZip,
 * and copyReplacing puts it at its destination. Zipping and copying run on worker threads while
 * the coroutine waits. The temporary archive belongs to exportRecentDays once it exists, which
 * deletes it however the export ends. An outcome without a value means cancelled, and outcomeToast
 * shows nothing for it.
 */
#include "services/core/desktop_log_export.h"

#include "common/engine_plugin.h"
#include "services/core/desktop_log_file_sink.h"
#include "services/core/format_desktop_log_time.h"
#include "services/core/log_zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace vexo {

namespace {

// Outcome of the worker-side copy.
struct CopyOutcome
{
    bool ok = false;
    QString error;
};

// QFile::copy does not overwrite, so an existing target is removed first; if that fails, nothing
// is copied. The error goes back as text for the caller to log.
CopyOutcome copyReplacing(const QString &from, const QString &to)
{
    if (QFile::exists(to) && !QFile::remove(to))
        return {false, QStringLiteral("cannot replace ") + QFileInfo(to).fileName()};
    QFile source(from);
    if (!source.copy(to))
        return {false, source.errorString()};
    return {true, {}};
}

} // namespace

DesktopLogExport::DesktopLogExport(DesktopLogFileSink &sink, QString supportFolder, QString temporaryFolder,
                                   DesktopCrashReportCollector crashReports)
    : m_sink(sink)
    , m_supportFolder(std::move(supportFolder))
    , m_temporaryFolder(std::move(temporaryFolder))
    , m_crashReports(std::move(crashReports))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

// DesktopLogClear deletes these same names, so a change to the list alters both the export and the
// clearing.
QStringList DesktopLogExport::meetingDiagnosticFileNames()
{
    return {QStringLiteral("meeting_subwindow.log"), QStringLiteral("meeting_subprocess.log"),
            QStringLiteral("meeting_native.log")};
}

QString DesktopLogExport::fallbackFolder() const
{
    return QDir(m_supportFolder).filePath(QStringLiteral("exported_logs"));
}

QCoro::Task<QList<DesktopLogCandidate>> DesktopLogExport::collectCandidateEntries()
{
    co_await m_sink.flush();
    QList<DesktopLogCandidate> entries;
    QSet<QString> taken;
    // Keyed on the absolute path: a file offered twice keeps the archive name of its first offer,
    // so the order of the three sources below decides the name.
    auto add = [&](const QString &archiveName, const QString &file) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (taken.contains(path))
            return;
        taken.insert(path);
        entries.append({archiveName, path});
    };
    for (const QFileInfo &log : m_sink.listAllLogFiles()) {
        // The file name picks the folder in the archive: a log that begins with vexo_meeting_ goes
        // under meeting_windows/, other managed logs under main/.
        const QString folder = log.fileName().startsWith(QStringLiteral("vexo_meeting_")) ? QStringLiteral("meeting_windows")
                                                                                          : QStringLiteral("main");
        add(folder + QLatin1Char('/') + log.fileName(), log.absoluteFilePath());
    }
    for (const QString &name : meetingDiagnosticFileNames()) {
        const QFileInfo file(QDir(m_supportFolder).filePath(name));
        if (file.isFile())
            add(QStringLiteral("meeting_diagnostics/application_support/") + name, file.absoluteFilePath());
    }
    for (const QString &dump : m_crashReports.collectCandidateFiles())
        add(QStringLiteral("crash_reports/") + QFileInfo(dump).fileName(), dump);
    co_return entries;
}

QStringList DesktopLogExport::filterRecentFiles(const QStringList &files, const QDateTime &cutoff)
{
    QStringList recent;
    for (const QString &path : files) {
        // With a cut-off of 12:00, a file changed at 12:00 stays and one from 11:59 goes. A file
        // deleted since it was listed is passed over.
        const QFileInfo info(path);
        if (!info.exists() || !info.lastModified().isValid())
            continue;
        if (info.lastModified() >= cutoff && info.size() != 0)
            recent << path;
    }
    return recent;
}

bool DesktopLogExport::writeZip(const QString &archivePath, const QList<DesktopLogCandidate> &entries, QString *error)
{
    // The zip library lives in the archive plug-in: start-up never loads it for a rare export.
    const auto write = reinterpret_cast<WriteLogZip>(
        engine_plugin::resolve(engine_plugin::kArchiveLibrary, kWriteLogZipEntry));
    // error must not be null: a plug-in that could not be resolved is reported through it.
    if (!write) {
        *error = QStringLiteral("cannot create archive (the archive plug-in is missing)");
        return false;
    }
    QList<LogZipEntry> files;
    files.reserve(entries.size());
    for (const DesktopLogCandidate &entry : entries)
        files.append({entry.archiveName, entry.file});
    return write(archivePath, files, error);
}

QCoro::Task<std::optional<QString>> DesktopLogExport::createZipFromEntries(QList<DesktopLogCandidate> entries)
{
    if (entries.isEmpty())
        co_return std::nullopt;
    // Borrowed from the sink and used on the worker too, so the sink has to outlive the wait.
    const QLoggingCategory &category = m_sink.category();
    // The temporary folder is shared: the archive gets a fresh owner-only file under a name
    // nobody can guess or plant beforehand.
    QTemporaryFile reserved(QDir(m_temporaryFolder).filePath(QStringLiteral("vexo_logs_XXXXXX.zip")));
    // Otherwise the QTemporaryFile would delete the archive when this coroutine ends, before the
    // caller could copy it. The caller takes over the file and its removal.
    reserved.setAutoRemove(false);
    if (!reserved.open()) {
        qCWarning(category).noquote() << QStringLiteral("DesktopLogExport zip failed: ") + reserved.errorString();
        co_return std::nullopt;
    }
    // The name is read and the file closed before the worker writes to it by path; the empty file
    // keeps the name taken meanwhile.
    const QString archivePath = reserved.fileName();
    reserved.close();
    // Futures are named before awaiting: g++ 12 mishandles temporaries inside co_await.
    QFuture<bool> written = QtConcurrent::run([archivePath, entries, &category] {
        QString error;
        // A writer that reports success but leaves 0 bytes still counts as failed, and the file is
        // removed below.
        if (writeZip(archivePath, entries, &error))
            return QFileInfo(archivePath).size() > 0;
        qCWarning(category).noquote() << QStringLiteral("DesktopLogExport zip failed: ") + error;
        return false;
    });
    const bool ok = co_await written;
    if (ok)
        co_return archivePath;
    // Never leave a partial archive behind.
    QFile::remove(archivePath);
    co_return std::nullopt;
}

QString DesktopLogExport::withZipExtension(const QString &path)
{
    // "a" becomes "a.zip" and "a.zip" stays, while "a.ZIP" becomes "a.ZIP.zip".
    return path.endsWith(QStringLiteral(".zip")) ? path : path + QStringLiteral(".zip");
}

// target is held by reference across the waits and must live until the task ends; dialogTitle is
// taken by value and lives in the coroutine.
QCoro::Task<std::optional<DesktopLogExportResult>>
DesktopLogExport::exportRecentDays(LogExportSaveTarget &target, std::function<QString(const S &)> dialogTitle)
{
    // 72 hours are 259200 seconds, the three days the result reports. Taken before the flush, so a
    // slow collection does not move the limit.
    const QDateTime cutoff = m_clock().addSecs(-72 * 3600);
    const QList<DesktopLogCandidate> candidates = co_await collectCandidateEntries();
    QStringList files;
    for (const DesktopLogCandidate &candidate : candidates)
        files << candidate.file;
    const QStringList recentFiles = filterRecentFiles(files, cutoff);
    const QSet<QString> recent(recentFiles.begin(), recentFiles.end());
    QList<DesktopLogCandidate> entries;
    for (const DesktopLogCandidate &candidate : candidates) {
        if (recent.contains(candidate.file))
            entries.append(candidate);
    }
    // Checked ahead of the archive and the dialog, so with nothing recent the user is not asked
    // for a path.
    if (entries.isEmpty())
        co_return DesktopLogExportResult::empty();

    const std::optional<QString> archive = co_await createZipFromEntries(entries);
    if (!archive)
        co_return DesktopLogExportResult::failed();
    const QString archiveName = QStringLiteral("vexo_logs_") + FormatDesktopLogTime::fileNameStamp() + QStringLiteral(".zip");

    LogExportSaveChoice choice = target.pickSavePath(dialogTitle, archiveName);
    // A picked path of blanks only would become a file called just ".zip" in withZipExtension, so
    // it counts as cancelled.
    if (choice.kind == LogExportSaveChoice::Kind::picked && choice.path.trimmed().isEmpty())
        choice = LogExportSaveChoice::cancelled();
    if (choice.kind == LogExportSaveChoice::Kind::cancelled) {
        QFile::remove(*archive);
        co_return std::nullopt;
    }

    const QLoggingCategory &category = m_sink.category();
    QString destination;
    const bool fallback = choice.kind == LogExportSaveChoice::Kind::fallback;
    if (fallback) {
        const QString folder = fallbackFolder();
        if (!QDir().mkpath(folder)) {
            qCWarning(category).noquote() << QStringLiteral("DesktopLogExport fallback path failed: cannot create ")
                                                 + folder;
            QFile::remove(*archive);
            co_return DesktopLogExportResult::failed();
        }
        destination = QDir(folder).filePath(archiveName);
    } else {
        destination = withZipExtension(choice.path.trimmed());
    }

    const QString source = *archive;
    QFuture<CopyOutcome> copying = QtConcurrent::run([source, destination] { return copyReplacing(source, destination); });
    const CopyOutcome copied = co_await copying;
    QFile::remove(source);
    if (!copied.ok) {
        qCWarning(category).noquote() << QStringLiteral("DesktopLogExport copy failed: ") + copied.error;
        co_return DesktopLogExportResult::failed();
    }
    // The archive is already saved by now, so a file manager that does not open costs only a
    // warning and the result stays a success.
    if (fallback && !target.revealInFileManager(destination))
        qCWarning(category).noquote() << QStringLiteral("DesktopLogExport reveal failed: file manager unavailable");
    co_return DesktopLogExportResult::success(int(entries.size()), destination, fallback);
}

std::optional<DesktopLogToast> DesktopLogExport::outcomeToast(const std::optional<DesktopLogExportResult> &result,
                                                              const S &s)
{
    if (!result)
        return std::nullopt;
    switch (result->status) {
    case DesktopLogExportStatus::failed:
        return DesktopLogToast{DesktopLogToast::Tone::danger, s.devLogExportFailed()};
    case DesktopLogExportStatus::empty:
        return DesktopLogToast{DesktopLogToast::Tone::warning, s.devLogExportEmpty(result->days)};
    case DesktopLogExportStatus::success: {
        // The user did not choose the fallback folder, so that text names the full path.
        const QString text = result->savedToFallback && result->path
                                 ? s.devLogExportSucceededSavedTo(result->fileCount, *result->path)
                                 : s.devLogExportSucceeded(result->fileCount);
        return DesktopLogToast{DesktopLogToast::Tone::plain, text};
    }
    }
    return std::nullopt;
}

} // namespace vexo
