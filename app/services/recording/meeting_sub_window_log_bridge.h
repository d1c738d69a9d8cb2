#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace vexo {

class AppContext;
class DesktopLogFileSink;

// One shared file, "meeting_subwindow.log" in the support folder, through which the recording
// window's log lines reach the main window's console: the recording window appends every line it
// writes to its own log, the main window reads what was added every 200 ms and prints it. One per
// window (engine instance); UI thread, except the append, which also runs on the sink's writer.
class MeetingSubWindowLogBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr int kForwardIntervalMs = 200;
    static inline const QString kSharedLogName = QStringLiteral("meeting_subwindow.log");
    static inline const QString kConsolePrefix = QStringLiteral("[MeetingSubWin] ");

    // Where a forwarded line goes: the process's console unless a test says otherwise.
    using ConsolePrint = std::function<void(const QString &line)>;

    // The window's bridge over the support folder, created on first use.
    static MeetingSubWindowLogBridge &ensure(AppContext &context);
    explicit MeetingSubWindowLogBridge(QString supportFolder, QObject *parent = nullptr);

    [[nodiscard]] QString sharedLogPath() const;

    // Recording window, once: every line sink writes goes to the shared file as well, starting
    // with "[MeetingSubWin] writer installed windowId=… pid=…".
    void installWriter(DesktopLogFileSink &sink, const QString &windowId);
    // Appends one line with its stamp (unless it has one) and a line feed, flushed at once.
    // Empty lines and every failure are ignored.
    void appendSharedLine(const QString &line);

    // Main window, once: prints what the shared file gains from now on, never older content.
    void startForwardingToConsole(ConsolePrint print = {});
    // One forwarding pass; the timer runs it.
    void forwardOnce();

private:
    struct SharedFile;

    std::shared_ptr<SharedFile> m_shared;
    bool m_writerInstalled = false;
    bool m_forwardingStarted = false;
    qint64 m_forwardOffset = 0;
    QByteArray m_forwardRemainder;
    QTimer m_forwardTimer;
    ConsolePrint m_print;
};

} // namespace vexo
