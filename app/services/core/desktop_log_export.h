#pragma once

#include "generated/l10n.h"
#include "services/core/desktop_crash_report_collector.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class DesktopLogFileSink;

struct DesktopLogCandidate
{
    QString archiveName; // "/"-separated path inside the archive
    QString file;        // absolute path on disk
};

enum class DesktopLogExportStatus { success, empty, failed };

struct DesktopLogExportResult
{
    DesktopLogExportStatus status = DesktopLogExportStatus::failed;
    int days = 3;
    int fileCount = 0;
    std::optional<QString> path;
    bool savedToFallback = false;

    [[nodiscard]] static DesktopLogExportResult success(int count, QString path, bool fallback)
    {
        return {DesktopLogExportStatus::success, 3, count, std::move(path), fallback};
    }
    [[nodiscard]] static DesktopLogExportResult empty() { return {DesktopLogExportStatus::empty, 3, 0, {}, false}; }
    [[nodiscard]] static DesktopLogExportResult failed() { return {DesktopLogExportStatus::failed, 3, 0, {}, false}; }
};

// Where the user wants the archive, as the save dialog itself reports it.
struct LogExportSaveChoice
{
    enum class Kind { cancelled, picked, fallback };
    Kind kind = Kind::cancelled;
    QString path; // picked only

    [[nodiscard]] static LogExportSaveChoice cancelled() { return {Kind::cancelled, {}}; }
    [[nodiscard]] static LogExportSaveChoice picked(QString path) { return {Kind::picked, std::move(path)}; }
    // The dialog could not be shown.
    [[nodiscard]] static LogExportSaveChoice fallback() { return {Kind::fallback, {}}; }
};

// The UI side of an export: the save dialog and the file manager.
class LogExportSaveTarget
{
public:
    virtual ~LogExportSaveTarget() = default;
    // Modal; runs on the UI thread. title words the dialog's title in its window's language, and
    // again if the window switches language while it is open.
    virtual LogExportSaveChoice pickSavePath(const std::function<QString(const S &)> &title,
                                             const QString &suggestedName) = 0;
    // Shows the file selected in the desktop's file manager; false when that failed.
    virtual bool revealInFileManager(const QString &path) = 0;
};

struct DesktopLogToast
{
    enum class Tone { plain, success, warning, danger };
    Tone tone = Tone::plain;
    QString text;
};

// Packs the logs of the last three days, the meeting diagnostic logs and crash dumps into one
// zip archive and saves it where the user chooses. Files are read and the archive written on a
// worker thread; the calls themselves run on the UI thread.
class DesktopLogExport
{
public:
    static constexpr int kDays = 3;

    DesktopLogExport(DesktopLogFileSink &sink, QString supportFolder, QString temporaryFolder,
                     DesktopCrashReportCollector crashReports = DesktopCrashReportCollector());

    // Flushes the sink first, so the current file is complete on disk.
    QCoro::Task<QList<DesktopLogCandidate>> collectCandidateEntries();
    // Nothing when the user cancelled the save dialog.
    // dialogTitle: the save dialog's title in a language's words.
    QCoro::Task<std::optional<DesktopLogExportResult>> exportRecentDays(LogExportSaveTarget &target,
                                                                        std::function<QString(const S &)> dialogTitle);
    // A new non-empty archive in the temporary folder, or nothing; a partly written archive is
    // always removed.
    QCoro::Task<std::optional<QString>> createZipFromEntries(QList<DesktopLogCandidate> entries);

    // Files modified at or after the cut-off whose size is not zero.
    [[nodiscard]] static QStringList filterRecentFiles(const QStringList &files, const QDateTime &cutoff);
    // Blocking archive writer behind createZipFromEntries.
    [[nodiscard]] static bool writeZip(const QString &archivePath, const QList<DesktopLogCandidate> &entries,
                                       QString *error);
    // A picked name gets ".zip" unless it already ends with it (letter case as typed).
    [[nodiscard]] static QString withZipExtension(const QString &path);
    // The toast for an outcome; nothing when the export was cancelled.
    [[nodiscard]] static std::optional<DesktopLogToast> outcomeToast(const std::optional<DesktopLogExportResult> &result,
                                                                     const S &s);

    [[nodiscard]] static QStringList meetingDiagnosticFileNames();
    [[nodiscard]] QString fallbackFolder() const;

    // The cut-off's clock; tests move it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    DesktopLogFileSink &m_sink;
    QString m_supportFolder;
    QString m_temporaryFolder;
    DesktopCrashReportCollector m_crashReports;
    std::function<QDateTime()> m_clock;
};

} // namespace vexo
