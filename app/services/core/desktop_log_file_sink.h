#pragma once

#include <QDateTime>
#include <QFileInfoList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QFile;

namespace vexo {

// The sink's one-shot flush timer. Started and cancelled on the sink's thread only; tests
// substitute a manual one.
class LogFlushTimer
{
public:
    virtual ~LogFlushTimer() = default;
    virtual void start(int milliseconds, std::function<void()> onFire) = 0;
    virtual void cancel() = 0;
};

[[nodiscard]] std::unique_ptr<LogFlushTimer> makeQtLogFlushTimer();

// Where a line's console copy goes: the message handler that was in place before the log bridge,
// called on the sink's writer thread with the masked, stamped line. The pointers are the caller's
// message context (string literals of the logging macros, or a logging category that outlives the
// sink); a category name that may not is copied into ownedCategory.
struct LogConsoleEcho
{
    QtMessageHandler handler = nullptr;
    QtMsgType type = QtDebugMsg;
    int line = 0;
    const char *file = nullptr;
    const char *function = nullptr;
    const char *category = nullptr;
    QByteArray ownedCategory;
};

struct DesktopLogFileSinkOptions
{
    QString supportFolder;   // empty: AppFolders::support()
    QString documentsFolder; // empty: AppFolders::documents()
    QString buildMode;       // empty: "release" or "debug" from the build
    // Lines whose Qt logging category has this name are routed to this sink by DesktopLogBridge.
    QByteArray categoryName = QByteArrayLiteral("vexo.app");
    std::function<QDateTime()> clock;          // empty: the system clock
    std::unique_ptr<LogFlushTimer> flushTimer; // empty: a QTimer
};

// One window's session log files under "talker_logs". A caller only queues its line with the
// second it was logged in (a lock, a vector append, two counters); one serialised writer thread
// masks secrets, stamps, writes the console copy and the file, so no caller ever waits on
// masking or file I/O. A line with a console copy wakes the writer at once, so the console keeps
// up with the app while the file is still written in batches. Files rotate at 1 MiB; both log
// roots are kept under 30 MiB together.
// Create, init, flush and destroy on the owning (UI) thread; appendLine is safe from any thread.
class DesktopLogFileSink : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kRotateBytes = 1048576;
    static constexpr qint64 kFolderCapBytes = 31457280;
    static constexpr int kFlushDelayMs = 200;
    static constexpr qsizetype kFlushLineThreshold = 32;
    static constexpr qsizetype kFlushCharThreshold = 24576;
    static constexpr qsizetype kMaxPendingLines = 5000;
    // Unwritten lines kept while writes fail or no file is open; older ones are dropped and
    // counted in one marker line.
    static constexpr qsizetype kMaxRetainedLines = 20000;

    explicit DesktopLogFileSink(DesktopLogFileSinkOptions options = {}, QObject *parent = nullptr);
    // Writes everything still queued and closes the file; blocks until the writer has finished.
    ~DesktopLogFileSink() override;

    // Opens a new session file (when not yet open), enforces the folder cap and writes the lines
    // that arrived before. A non-empty prefix made of A-Z, a-z, 0-9, "_" and "-" that begins
    // with "vexo_" is adopted. Resolves to false when no file could be opened.
    QCoro::Task<bool> init(QString filePrefix = {});
    // Queues one line; an empty line is ignored. Never waits on I/O. Any thread.
    void appendLine(const QString &line);
    // The same, with the line's console copy written (masked and stamped) when the line is. Before
    // the sink is initialised the copy is written at once. Any thread.
    void appendLine(const QString &line, const LogConsoleEcho &echo);
    // The lines queued before the file opened, stamped, oldest first; the sink forgets them (for a
    // sink that never opens: its lines go to another). Any thread.
    [[nodiscard]] QStringList takePendingLines();
    // Resolves when everything queued so far is on disk (initialising first when needed).
    QCoro::Task<> flush();
    // The same, blocking the caller; for exit paths where the event loop no longer runs.
    void flushBlocking();
    // Writes what is queued, closes the current file, forgets pending lines and starts a new
    // session file with the current prefix.
    QCoro::Task<bool> restartSessionAfterClear();

    // Flushes when the app becomes suspended (paused) or hidden, and on normal exit. Once.
    void installLifecycleFlush();

    // Every batch the writer formats (masked, stamped lines, each ending in a line feed) is also
    // handed to mirror, on the writer thread, before it is written. Empty: none.
    using LineMirror = std::function<void(QByteArrayView lines)>;
    void setLineMirror(LineMirror mirror);

    [[nodiscard]] const QLoggingCategory &category() const { return m_category; }
    [[nodiscard]] QByteArray categoryName() const { return m_categoryName; }
    [[nodiscard]] bool isInitialised() const;
    [[nodiscard]] QString currentFilePath() const;
    [[nodiscard]] QString filePrefix() const;

    // The "talker_logs" folder of the support folder, created when missing; empty when it
    // cannot be created.
    [[nodiscard]] QString logDirectory() const;
    [[nodiscard]] QStringList logRootDirectories() const;
    // This app's log files in both roots, oldest first (by modification time).
    [[nodiscard]] QFileInfoList listAllLogFiles() const;

    [[nodiscard]] static QString meetingWindowFilePrefix(const QString &windowId);
    // True for names the sink itself creates: "vexo_", prefix characters, a file-name stamp,
    // an optional "_n", ".log". Only such files are ever capped, cleared or exported.
    [[nodiscard]] static bool isManagedLogFileName(const QString &fileName);
    // listAllLogFiles for the given roots, without a sink.
    [[nodiscard]] static QFileInfoList listManagedLogFiles(const QStringList &roots);

public slots:
    // Hidden and suspended flush; inactive and active do not.
    void handleLifecycleState(Qt::ApplicationState state);

    // Whether the calling thread is this sink's writer (a blocking flush from there would wait on
    // itself).
    [[nodiscard]] bool onWriterThread() const;

private:
    using Job = std::function<void()>;

    // A line stamp and its space.
    static constexpr qsizetype kStampChars = 26;
    // A batch text past this size is not kept for reuse (a burst need not hold its memory).
    static constexpr qsizetype kKeptTextChars = 262144;

    struct QueuedLine
    {
        // The line as logged, in the batch's text: masked on the writer thread.
        qsizetype start = 0;
        qsizetype length = 0;
        qint64 second = 0; // when it was logged, seconds since the epoch
        bool stamped = false; // begins with a line stamp of its own
        LogConsoleEcho echo;
    };

    // Caller side (under m_lock).
    void queueLine(const QString &line, const LogConsoleEcho *echo);
    [[nodiscard]] qint64 nowSecond() const;
    [[nodiscard]] QDateTime now() const;
    void drainPendingLocked();
    void trimRetainedLocked(qsizetype keep);
    bool enqueueWriteLocked();
    void enqueue(Job job);
    void scheduleFlush();
    void flushNow();
    void onTimerFired();
    QCoro::Task<> barrier();

    // Writer thread only.
    void workerLoop();
    bool initOnWriter(const QString &prefix);
    // reopen: a sink whose file a failed rotation closed opens a new one first.
    void writeBuffered(bool reopen = true);
    // Takes the queued lines and appends them, masked and stamped, to bytes (echoing each to the
    // console). forFile: bytes go to the file now, so the batch counts start again; otherwise they
    // wait in m_formatted and still count towards the next write. False when nothing was queued or
    // no file is open.
    bool takeFormatted(QByteArray &bytes, bool forFile = true);
    // The console copies of the lines queued so far, ahead of their batch's write.
    void echoQueued();
    const QByteArray &stampOf(qint64 second);
    void writeChunk(QByteArray chunk);
    void keepForRetry(QByteArray chunk);
    bool openNewLogFile(QString *error);
    void rotateLogFile();
    void closeWriter();
    void enforceDirSizeLimit();
    void reportWriteFailure(const QString &text);

    QByteArray m_categoryName;
    QLoggingCategory m_category;
    QString m_supportFolder;
    QString m_documentsFolder;
    QString m_buildMode;
    std::function<QDateTime()> m_clock; // empty: the system clock
    std::unique_ptr<LogFlushTimer> m_timer;
    bool m_lifecycleHooked = false;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_initialised = false;
    bool m_writerOpen = false;
    QString m_prefix = QStringLiteral("vexo_app_");
    QString m_currentPath;
    // Lines waiting for the writer, oldest first; m_spare is the writer's emptied batch, handed back
    // so that queuing rarely allocates.
    // The lines' characters sit end to end in one text per batch, so a caller's own string is
    // released by the caller and the writer frees nothing line by line.
    std::vector<QueuedLine> m_lines;
    std::vector<QueuedLine> m_spare;
    QString m_text;
    QString m_spareText;
    qsizetype m_bufferedChars = 0;
    std::deque<QString> m_pending; // before init; stamped when drained
    qsizetype m_droppedLines = 0;
    bool m_timerPending = false;
    bool m_writeQueued = false;
    bool m_echoQueued = false;
    qsizetype m_formattedLines = 0; // lines in m_formatted
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::shared_ptr<const LineMirror> m_mirror;

    // Writer thread only.
    std::unique_ptr<QFile> m_file;
    qint64 m_currentSize = 0;
    QByteArray m_retry; // formatted lines a failed write left, written before newer ones
    QByteArray m_formatted; // lines already on the console, written with the next batch
    bool m_failureReported = false; // since the last write that succeeded
    qint64 m_stampSecond = -1;
    QByteArray m_stampBytes;
    std::thread::id m_writerId;

    std::thread m_writer;
};

} // namespace vexo
