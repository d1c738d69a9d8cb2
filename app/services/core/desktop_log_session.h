#pragma once

#include "services/core/desktop_log_bridge.h"
#include "services/core/desktop_log_clear.h"
#include "services/core/desktop_log_export.h"
#include "services/core/desktop_log_file_sink.h"
#include "services/core/desktop_runtime_diagnostics.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {

// Opens the sink's first file, then routes Qt's messages into it and flushes it on lifecycle
// changes. The returned registration keeps the route; destroy it before the sink.
QCoro::Task<std::unique_ptr<DesktopLogBridge::Registration>> initDesktopLogFileSink(DesktopLogFileSink &sink,
                                                                                     QString filePrefix = {});

// One window's logging: its sink (main window "vexo_app_", category "vexo.app"; a meeting
// window "vexo_meeting_<id>_", category "vexo.meeting.<id>"), its message route and its
// runtime diagnostics. Owned by the window's context; UI thread.
class DesktopLogSession : public QObject
{
    Q_OBJECT

public:
    // windowId 0 is the main window.
    explicit DesktopLogSession(qint64 windowId, DesktopLogFileSinkOptions options = {}, QObject *parent = nullptr);
    ~DesktopLogSession() override;

    // Routes the window's lines to its sink before its file exists: what the window logs (its
    // category, and uncategorised lines while the context or root handle an event) is held, at
    // most DesktopLogFileSink::kMaxPendingLines of it, and written first once start() opens the
    // file. Should the file never open, the held lines go where they would have gone: the main log.
    void hold(QObject *root);
    // Opens the log file, installs the bridge and the lifecycle flush, starts the diagnostics.
    QCoro::Task<bool> start();

    [[nodiscard]] DesktopLogFileSink &sink() { return *m_sink; }
    [[nodiscard]] DesktopRuntimeDiagnostics &diagnostics() { return *m_diagnostics; }
    [[nodiscard]] const QLoggingCategory &category() const { return m_sink->category(); }
    [[nodiscard]] QString filePrefix() const { return m_prefix; }

    [[nodiscard]] DesktopLogExport makeExport();
    [[nodiscard]] DesktopLogClear makeClear();

    [[nodiscard]] static QByteArray categoryNameFor(qint64 windowId);

private:
    QString m_prefix;
    QString m_supportFolder;
    std::unique_ptr<DesktopLogFileSink> m_sink;
    std::unique_ptr<DesktopRuntimeDiagnostics> m_diagnostics;
    // Gives up a held route whose file did not open: its lines go to the main log from now on.
    void releaseHeld();

    std::unique_ptr<DesktopLogBridge::Registration> m_route;
    bool m_held = false;
};

} // namespace vexo
