#pragma once

#include "generated/l10n.h"
#include "services/core/desktop_log_export.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class DesktopLogFileSink;

struct DesktopLogClearResult
{
    int deletedCount = 0;
};

// Deletes this app's log files in both log roots and the meeting diagnostic files, then starts
// a new session file. Crash dumps are never touched, nor any file that is not one of ours.
class DesktopLogClear
{
public:
    // filesInUse: the current files of other windows' sinks. Linux lets an open file be deleted,
    // where the window would then write on into a file nobody can see; those are skipped, as
    // Windows skips them by refusing the deletion.
    DesktopLogClear(DesktopLogFileSink &sink, QString supportFolder,
                    std::function<QStringList()> filesInUse = {});

    QCoro::Task<DesktopLogClearResult> clearManagedLogs();

    // The toast after clearing: nothing cleared warns, otherwise success; failure is danger.
    [[nodiscard]] static DesktopLogToast outcomeToast(const std::optional<DesktopLogClearResult> &result, const S &s);

private:
    DesktopLogFileSink &m_sink;
    QString m_supportFolder;
    std::function<QStringList()> m_filesInUse;
};

} // namespace vexo
