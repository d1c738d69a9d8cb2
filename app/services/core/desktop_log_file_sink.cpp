/*
 * Writes one window's log lines to rotating files from a thread of its own. Callers queue lines
 * under m_lock; a size threshold, a timer or a flush queues a job, and workerLoop runs the jobs
 * one after another. A write job stamps, masks and echoes the queued lines in takeFormatted and
 * puts the bytes on disk in writeChunk. Lines logged before a file is open wait in m_pending until
 * initOnWriter has opened one. The file, its size, the retry bytes and the stamp cache are used by
 * the writer thread without the lock; the queues and state flags need it.
 */
#include "services/core/desktop_log_file_sink.h"

#include "common/app_folders.h"
#include "services/core/format_desktop_log_time.h"
#include "services/core/log_redaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QPromise>

#include <algorithm>
#include <future>

namespace vexo {

namespace {

const QString kLogFolderName = QStringLiteral("talker_logs");
const QString kDefaultPrefix = QStringLiteral("vexo_app_");

// One shot per start: a second start before the first has fired replaces both the callback and the
// remaining time.
class QtLogFlushTimer final : public LogFlushTimer
{
public:
    QtLogFlushTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_onFire)
                m_onFire();
        });
    }
    void start(int milliseconds, std::function<void()> onFire) override
    {
        m_onFire = std::move(onFire);
        m_timer.start(milliseconds);
    }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
    std::function<void()> m_onFire;
};

QString defaultBuildMode()
{
#ifdef NDEBUG
    return QStringLiteral("release");
#else
    return QStringLiteral("debug");
#endif
}

bool isAcceptablePrefix(const QString &prefix)
{
    // The same opening that isManagedLogFileName asks for, so files opened under an accepted
    // prefix are found again by the listing. "vexo_meeting_ab1_" passes, "vexo/app" does not.
    static const QRegularExpression pattern(QStringLiteral("^vexo_[A-Za-z0-9_-]*$"));
    return pattern.match(prefix).hasMatch();
}

} // namespace

std::unique_ptr<LogFlushTimer> makeQtLogFlushTimer()
{
    return std::make_unique<QtLogFlushTimer>();
}

// Empty options fall back to defaults. QLoggingCategory keeps the name pointer it is given rather
// than a copy, so m_categoryName has to be built before m_category and stay unchanged as long as
// that lives.
DesktopLogFileSink::DesktopLogFileSink(DesktopLogFileSinkOptions options, QObject *parent)
    : QObject(parent)
    , m_categoryName(options.categoryName.isEmpty() ? QByteArrayLiteral("vexo.app") : options.categoryName)
    , m_category(m_categoryName.constData())
    , m_supportFolder(options.supportFolder.isEmpty() ? AppFolders::support() : options.supportFolder)
    , m_documentsFolder(options.documentsFolder.isEmpty() ? AppFolders::documents() : options.documentsFolder)
    , m_buildMode(options.buildMode.isEmpty() ? defaultBuildMode() : options.buildMode)
    , m_clock(std::move(options.clock))
    , m_timer(options.flushTimer ? std::move(options.flushTimer) : makeQtLogFlushTimer())
{
    m_writer = std::thread([this] {
        {
            // The thread records its own id, since it can already be running before the assignment
            // to m_writer has finished.
            std::lock_guard guard(m_lock);
            m_writerId = std::this_thread::get_id();
        }
        workerLoop();
    });
}

DesktopLogFileSink::~DesktopLogFileSink()
{
    m_timer->cancel();
    // Queued before m_stop is set: workerLoop leaves only when it finds no job, so this last write
    // and the close still run before join returns.
    enqueue([this] {
        writeBuffered();
        closeWriter();
    });
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_writer.join();
}

// ---- caller side -------------------------------------------------------------------------

QDateTime DesktopLogFileSink::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// The instant of now() in whole seconds. queueLine asks for it on each line, and without a clock
// option no QDateTime is built.
qint64 DesktopLogFileSink::nowSecond() const
{
    return m_clock ? m_clock().toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
}

bool DesktopLogFileSink::onWriterThread() const
{
    std::lock_guard guard(m_lock);
    return m_writerId == std::this_thread::get_id();
}

// Hands over the lines held for want of a file and forgets them here. They carry the stamp from
// the moment they were logged, so whoever writes them keeps their time.
QStringList DesktopLogFileSink::takePendingLines()
{
    std::lock_guard guard(m_lock);
    QStringList lines(m_pending.begin(), m_pending.end());
    m_pending.clear();
    return lines;
}

void DesktopLogFileSink::drainPendingLocked()
{
    if (m_pending.empty())
        return;
    const qint64 second = nowSecond();
    // Each line records where its text begins in the shared m_text: after "abc" and "de" the
    // starts are 0 and 3, the lengths 3 and 2. The stamped flag keeps takeFormatted from putting a
    // second stamp in front.
    for (const QString &text : m_pending) {
        m_lines.push_back({m_text.size(), text.size(), second, FormatDesktopLogTime::beginsWithStamp(text), {}});
        m_text += text;
        m_bufferedChars += text.size() + 1 + kStampChars;
    }
    m_pending.clear();
    trimRetainedLocked(kMaxRetainedLines + kMaxRetainedLines / 4);
}

// Dropping from the front of a vector moves every line behind, so a stuck sink trims in steps
// (at a quarter over the bound) and exactly when the lines are taken.
void DesktopLogFileSink::trimRetainedLocked(qsizetype keep)
{
    const qsizetype size = qsizetype(m_lines.size());
    // keep is only the point at which trimming begins; what remains is kMaxRetainedLines. If that
    // bound were 100, a call with 125 would leave 125 lines alone and cut 126 down to 100.
    if (size <= std::max(keep, kMaxRetainedLines))
        return;
    const qsizetype excess = size - kMaxRetainedLines;
    m_lines.erase(m_lines.begin(), m_lines.begin() + excess);
    // The first kept line tells how much text belonged to the erased ones. With starts 0, 3 and 5
    // and one line dropped, cut is 3 and the others become 0 and 2.
    const qsizetype cut = m_lines.front().start;
    m_text.remove(0, cut);
    for (QueuedLine &line : m_lines)
        line.start -= cut;
    m_droppedLines += excess;
}

// Call with m_lock held. On true the caller has to wake the writer, which it does after letting go
// of the lock.
bool DesktopLogFileSink::enqueueWriteLocked()
{
    // A sink whose file a failed rotation closed still writes: the pass opens a new file.
    if (m_writeQueued || (m_lines.empty() && m_formattedLines == 0) || (!m_writerOpen && !m_initialised))
        return false;
    // While this is set, further lines do not queue another write; the waiting one takes them too.
    m_writeQueued = true;
    m_jobs.emplace_back([this] { writeBuffered(); });
    return true;
}

void DesktopLogFileSink::enqueue(Job job)
{
    {
        std::lock_guard guard(m_lock);
        // Jobs run in the order they are queued, which barrier and the destructor rely on.
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void DesktopLogFileSink::appendLine(const QString &line)
{
    queueLine(line, nullptr);
}

void DesktopLogFileSink::appendLine(const QString &line, const LogConsoleEcho &echo)
{
    queueLine(line, &echo);
}

void DesktopLogFileSink::queueLine(const QString &line, const LogConsoleEcho *echo)
{
    if (line.isEmpty())
        return;
    const qint64 second = nowSecond();
    bool wake = false;
    bool startTimer = false;
    {
        std::lock_guard guard(m_lock);
        if (!m_initialised) {
            // Stamped now: a line held until the file opens (or handed to another sink) keeps its time.
            m_pending.push_back(FormatDesktopLogTime::stampLogLine(line, FormatDesktopLogTime::formatLocalIso8601(now())));
            // Without a file the newest lines are worth more than the oldest, so the front gives
            // way.
            while (qsizetype(m_pending.size()) > kMaxPendingLines)
                m_pending.pop_front();
        } else {
            const bool stamped = FormatDesktopLogTime::beginsWithStamp(line);
            m_lines.push_back({m_text.size(), line.size(), second, stamped, echo ? *echo : LogConsoleEcho{}});
            m_text += line;
            m_bufferedChars += line.size() + 1 + (stamped ? 0 : kStampChars);
            trimRetainedLocked(kMaxRetainedLines + kMaxRetainedLines / 4);
            // m_formattedLines are lines an echo pass has taken out of m_lines but that are not on
            // disk yet, so they still count towards the threshold.
            if (m_bufferedChars >= kFlushCharThreshold
                || qsizetype(m_lines.size()) + m_formattedLines >= kFlushLineThreshold) {
                wake = enqueueWriteLocked();
            } else if (!m_timerPending) {
                // One timer start covers the lines that follow until flushNow clears the flag. The
                // start itself waits until the lock is released.
                m_timerPending = true;
                startTimer = true;
            }
            // A queued write echoes the line with its batch; otherwise an echo pass goes ahead of it.
            if (echo && echo->handler && !m_writeQueued && !m_echoQueued && m_writerOpen) {
                m_echoQueued = true;
                m_jobs.emplace_back([this] { echoQueued(); });
                wake = true;
            }
            // The queued line carries its echo from here on; the direct copy below would print it
            // twice.
            echo = nullptr;
        }
    }
    // No file yet, so no writer pass soon: the console copy goes out now.
    if (echo && echo->handler) {
        const QMessageLogContext context(echo->file, echo->line, echo->function,
                                         echo->ownedCategory.isNull() ? echo->category : echo->ownedCategory.constData());
        // Runs with m_lock released, so a handler that logs something itself does not block on it.
        // The line is masked here because it bypasses takeFormatted.
        echo->handler(echo->type, context, FormatDesktopLogTime::stampLogLine(LogRedaction::mask(line)));
    }
    if (wake)
        m_wake.notify_one();
    if (startTimer)
        scheduleFlush();
}

void DesktopLogFileSink::scheduleFlush()
{
    // A QTimer can be started only from the thread it lives in, so a line logged elsewhere posts
    // the start to the sink's thread.
    if (QThread::currentThread() == thread()) {
        m_timer->start(kFlushDelayMs, [this] { onTimerFired(); });
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { m_timer->start(kFlushDelayMs, [this] { onTimerFired(); }); }, Qt::QueuedConnection);
}

void DesktopLogFileSink::onTimerFired()
{
    flushNow();
}

void DesktopLogFileSink::flushNow()
{
    // Stops the timer, so with a QTimer this belongs on the sink's thread.
    m_timer->cancel();
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        m_timerPending = false;
        wake = enqueueWriteLocked();
    }
    if (wake)
        m_wake.notify_one();
}

// Resolves once the jobs queued before it have run, because one thread takes them in order. It
// writes nothing itself.
QCoro::Task<> DesktopLogFileSink::barrier()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    enqueue([promise] { promise->finish(); });
    co_await done;
}

// While the sink is initialised this resolves to true and leaves the open file and its prefix as
// they are.
QCoro::Task<bool> DesktopLogFileSink::init(QString filePrefix)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> done = promise->future();
    promise->start();
    enqueue([this, promise, filePrefix] {
        promise->addResult(initOnWriter(filePrefix));
        promise->finish();
    });
    co_return co_await done;
}

QCoro::Task<> DesktopLogFileSink::flush()
{
    // The sink can be destroyed while this coroutine is suspended, so self is checked after a wait
    // before a member is touched again.
    QPointer<DesktopLogFileSink> self(this);
    if (!isInitialised()) {
        co_await init();
        if (!self)
            co_return;
    }
    {
        // After a failed init the pending lines wait for the next attempt.
        std::lock_guard guard(m_lock);
        if (m_initialised)
            drainPendingLocked();
    }
    // The write is queued ahead of the barrier's job, or is already waiting there, so it has run
    // when the barrier resolves.
    flushNow();
    co_await barrier();
    if (!self)
        co_return;
    // Lines logged during the wait get one more pass. Just one, so a steady stream of messages
    // cannot keep the flush going for ever.
    bool again = false;
    {
        std::lock_guard guard(m_lock);
        again = (!m_lines.empty() || m_formattedLines > 0) && m_writerOpen;
    }
    if (again) {
        flushNow();
        co_await barrier();
    }
}

// Holds the calling thread until the writer has run the job. Never call it on the writer thread:
// the job could not start until the caller returned. done may be captured by reference because the
// wait keeps this frame alive.
void DesktopLogFileSink::flushBlocking()
{
    std::promise<void> done;
    auto future = done.get_future();
    enqueue([this, &done] {
        if (!m_file)
            initOnWriter({});
        {
            std::lock_guard guard(m_lock);
            drainPendingLocked();
            m_writeQueued = false;
        }
        writeBuffered();
        done.set_value();
    });
    future.wait();
}

QCoro::Task<bool> DesktopLogFileSink::restartSessionAfterClear()
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> done = promise->future();
    promise->start();
    // The whole switch is one job, so no other write falls between closing the old file and
    // opening the new one. Lines logged while m_initialised is false gather in m_pending, and
    // initOnWriter drains them into the new file.
    enqueue([this, promise] {
        // Held lines with no file go into the new session's file.
        writeBuffered(false);
        closeWriter();
        QString prefix;
        {
            std::lock_guard guard(m_lock);
            m_pending.clear();
            m_initialised = false;
            prefix = m_prefix;
        }
        promise->addResult(initOnWriter(prefix));
        promise->finish();
    });
    co_return co_await done;
}

void DesktopLogFileSink::installLifecycleFlush()
{
    // A call before the application object exists leaves the flag clear, so a later call can still
    // connect.
    if (m_lifecycleHooked || !QCoreApplication::instance())
        return;
    m_lifecycleHooked = true;
    auto *app = QCoreApplication::instance();
    // The blocking form is needed here: when the application quits, the event loop no longer runs
    // to resume a waiting coroutine.
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { flushBlocking(); });
    // The state signal belongs to the GUI application; connect by name to stay widget-free.
    if (app->inherits("QGuiApplication")) {
        connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
                SLOT(handleLifecycleState(Qt::ApplicationState)));
    }
}

void DesktopLogFileSink::handleLifecycleState(Qt::ApplicationState state)
{
    // The task is not awaited: a QCoro task starts at once and goes on after the returned object
    // is dropped.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        flush();
}

bool DesktopLogFileSink::isInitialised() const
{
    std::lock_guard guard(m_lock);
    return m_initialised;
}

QString DesktopLogFileSink::currentFilePath() const
{
    std::lock_guard guard(m_lock);
    return m_currentPath;
}

QString DesktopLogFileSink::filePrefix() const
{
    std::lock_guard guard(m_lock);
    return m_prefix;
}

// ---- files -------------------------------------------------------------------------------

QString DesktopLogFileSink::logDirectory() const
{
    return AppFolders::ensuredPrivate(QDir(m_supportFolder).filePath(kLogFolderName));
}

QStringList DesktopLogFileSink::logRootDirectories() const
{
    return {m_supportFolder, m_documentsFolder};
}

QFileInfoList DesktopLogFileSink::listAllLogFiles() const
{
    return listManagedLogFiles(logRootDirectories());
}

// Keeps ASCII letters, digits, "_" and "-", then cuts to 12 characters: "room 7/ab-12345" becomes
// "room7ab-1234" and the prefix "vexo_meeting_room7ab-1234_". Ids that agree in those 12 share a
// prefix; openNewLogFile keeps their files apart.
QString DesktopLogFileSink::meetingWindowFilePrefix(const QString &windowId)
{
    QString kept;
    for (const QChar c : windowId) {
        const bool allowed = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                             || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                             || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                             || c == QLatin1Char('-');
        if (allowed)
            kept += c;
    }
    return QStringLiteral("vexo_meeting_") + kept.left(12) + QLatin1Char('_');
}

bool DesktopLogFileSink::isManagedLogFileName(const QString &fileName)
{
    // The optional "_" and digits before ".log" match the number openNewLogFile adds when a name
    // is taken.
    static const QRegularExpression pattern(QStringLiteral(
        "^vexo_[A-Za-z0-9_-]*\\d{4}-\\d{2}-\\d{2}T\\d{2}-\\d{2}-\\d{2}[+-]\\d{2}-\\d{2}(?:_\\d+)?\\.log$"));
    return pattern.match(fileName).hasMatch();
}

QFileInfoList DesktopLogFileSink::listManagedLogFiles(const QStringList &roots)
{
    QFileInfoList files;
    // Both roots may be the same folder; a file is then listed once.
    QSet<QString> seen;
    for (const QString &root : roots) {
        const QFileInfo folder(QDir(root).filePath(kLogFolderName));
        // A linked log folder points somewhere that is not ours.
        if (!folder.isDir() || folder.isSymLink())
            continue;
        const QDir dir(folder.absoluteFilePath());
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink() || !entry.isFile() || entry.fileName().startsWith(QLatin1Char('.')))
                continue;
            if (!isManagedLogFileName(entry.fileName()))
                continue;
            const QString path = entry.absoluteFilePath();
            if (seen.contains(path) || !entry.lastModified().isValid())
                continue;
            seen.insert(path);
            files.append(entry);
        }
    }
    // Oldest first, the order in which enforceDirSizeLimit deletes. Files of the same age keep the
    // order of their roots.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    return files;
}

// ---- writer thread -----------------------------------------------------------------------

void DesktopLogFileSink::workerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock guard(m_lock);
            // m_stop alone does not end the loop: jobs still in the queue are run first.
            m_wake.wait(guard, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Run without the lock, since jobs take m_lock themselves.
        job();
    }
}

bool DesktopLogFileSink::initOnWriter(const QString &prefix)
{
    {
        std::lock_guard guard(m_lock);
        if (m_initialised)
            return true;
        if (!prefix.isEmpty()) {
            if (isAcceptablePrefix(prefix))
                m_prefix = prefix;
        }
    }
    // Logged after the lock is released: the warning can come back through the message handler as
    // appendLine on this very sink, which takes m_lock. The earlier prefix stays in use.
    if (!prefix.isEmpty() && !isAcceptablePrefix(prefix))
        qCWarning(m_category).noquote() << "[DesktopLogFileSink] ignored unsafe file prefix";
    QString error;
    if (!openNewLogFile(&error)) {
        closeWriter();
        {
            std::lock_guard guard(m_lock);
            m_currentPath.clear();
            m_initialised = false;
        }
        reportWriteFailure(QStringLiteral("DesktopLogFileSink.init failed: ") + error);
        return false;
    }
    // Only after the new file is open, so that currentFilePath already names it and the clean-up
    // spares it.
    enforceDirSizeLimit();
    {
        std::lock_guard guard(m_lock);
        drainPendingLocked();
        m_writeQueued = false;
    }
    writeBuffered();
    return true;
}

void DesktopLogFileSink::writeBuffered(bool reopen)
{
    QByteArray chunk;
    chunk.swap(m_retry);
    {
        std::lock_guard guard(m_lock);
        m_writeQueued = false;
        // With no file and none to be opened, the bytes go back to m_retry and wait for a later
        // pass.
        if (!m_writerOpen && (!reopen || !m_initialised)) {
            m_retry.swap(chunk);
            return;
        }
        reopen = !m_writerOpen;
    }
    // A rotation the full drive refused left no file: open one now that there may be room, so what
    // is held is written then rather than lost with the sink.
    if (reopen) {
        QString error;
        if (!openNewLogFile(&error)) {
            m_retry.swap(chunk);
            return;
        }
        enforceDirSizeLimit();
        std::lock_guard guard(m_lock);
        drainPendingLocked();
    }
    // Keeps the lines in order: first what an earlier write could not place, then what echo passes
    // formatted, then what is still queued.
    chunk += m_formatted;
    m_formatted.clear();
    takeFormatted(chunk);
    writeChunk(std::move(chunk));
}

void DesktopLogFileSink::echoQueued()
{
    {
        std::lock_guard guard(m_lock);
        m_echoQueued = false;
    }
    // The console gets its copy now and the file's bytes wait in m_formatted until the next write,
    // so masking is not done twice.
    takeFormatted(m_formatted, false);
}

// Formats a second once and reuses the bytes for the lines that share it. The reference holds
// until the next call, so copy from it at once; writer thread only.
const QByteArray &DesktopLogFileSink::stampOf(qint64 second)
{
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stampBytes = FormatDesktopLogTime::formatLocalIso8601(QDateTime::fromSecsSinceEpoch(second, Qt::UTC)).toUtf8();
        m_stampBytes += ' ';
    }
    return m_stampBytes;
}

void DesktopLogFileSink::setLineMirror(LineMirror mirror)
{
    std::lock_guard guard(m_lock);
    // A pass in progress holds its own reference, so replacing the mirror does not destroy one
    // that is being called.
    m_mirror = mirror ? std::make_shared<const LineMirror>(std::move(mirror)) : nullptr;
}

// Appends the queued lines to bytes, each ended by a newline, and returns false when there was
// nothing to take or no open file. With forFile unset the lines count as formatted but unwritten,
// and m_bufferedChars stays, so the flush thresholds still see them.
bool DesktopLogFileSink::takeFormatted(QByteArray &bytes, bool forFile)
{
    std::vector<QueuedLine> batch;
    QString batchText;
    qsizetype dropped = 0;
    qsizetype batchChars = 0;
    std::shared_ptr<const LineMirror> mirror;
    const qsizetype batchStart = bytes.size();
    {
        std::lock_guard guard(m_lock);
        mirror = m_mirror;
        if (forFile) {
            m_writeQueued = false;
            m_formattedLines = 0;
        }
        if (!m_writerOpen || m_lines.empty()) {
            if (forFile && m_lines.empty())
                m_bufferedChars = 0;
            return false;
        }
        trimRetainedLocked(kMaxRetainedLines);
        // The queue is swapped out whole and gets the spare buffers in its place, so callers wait
        // for a few swaps rather than for the masking and echoing below.
        batch.swap(m_lines);
        m_lines.swap(m_spare);
        batchText.swap(m_text);
        m_text.swap(m_spareText);
        batchChars = m_bufferedChars;
        if (forFile)
            m_bufferedChars = 0;
        else
            m_formattedLines += qsizetype(batch.size());
        dropped = m_droppedLines;
        m_droppedLines = 0;
    }
    // The notice stands ahead of the lines that survived, where the gap is, and covers both queue
    // and retry losses since the last one.
    if (dropped > 0) {
        bytes += stampOf(nowSecond());
        bytes += QStringLiteral("[DesktopLogFileSink] dropped %1 log lines that could not be written\n").arg(dropped).toUtf8();
    }
    // Each line is masked once, here, straight into the batch's bytes (no masked or encoded copy
    // of its own); the console copy is the file's line. Masking never touches a leading stamp.
    bytes.reserve(bytes.size() + batchChars + batchChars / 2);
    for (QueuedLine &line : batch) {
        const qsizetype lineStart = bytes.size();
        if (!line.stamped)
            bytes += stampOf(line.second);
        LogRedaction::appendMaskedUtf8(bytes, QStringView(batchText).sliced(line.start, line.length));
        if (line.echo.handler) {
            const LogConsoleEcho &echo = line.echo;
            const QMessageLogContext context(echo.file, echo.line, echo.function,
                                             echo.ownedCategory.isNull() ? echo.category : echo.ownedCategory.constData());
            // Taken before the newline is added, so the handler gets the bare line with its stamp.
            echo.handler(echo.type, context, QString::fromUtf8(QByteArrayView(bytes).sliced(lineStart)));
        }
        bytes += '\n';
    }
    // Only what this call added: bytes may begin with retried or echoed lines, which the mirror
    // was given when they were formatted.
    if (mirror)
        (*mirror)(QByteArrayView(bytes).sliced(batchStart));
    batch.clear();
    batchText.resize(0); // keeps its capacity for the next batch
    // The larger buffers go back as spares for the next swap. Text beyond kKeptTextChars is let
    // go, so one burst does not hold its memory for good.
    std::lock_guard guard(m_lock);
    if (m_spare.capacity() < batch.capacity())
        m_spare.swap(batch);
    if (m_spareText.capacity() < batchText.capacity() && batchText.capacity() <= kKeptTextChars)
        m_spareText.swap(batchText);
    return true;
}

void DesktopLogFileSink::writeChunk(QByteArray chunk)
{
    while (!chunk.isEmpty()) {
        if (!m_file) {
            keepForRetry(std::move(chunk));
            return;
        }
        const qint64 n = chunk.size();
        // Rotates first if the chunk would overflow the file. Were the limit 100, 20 bytes on a
        // file of 90 would open a new one; a chunk of 120 fits no file, so it goes whole into the
        // current one, which is rotated afterwards.
        if (m_currentSize > 0 && n < kRotateBytes && m_currentSize + n > kRotateBytes) {
            rotateLogFile();
            if (!m_file) {
                keepForRetry(std::move(chunk));
                return;
            }
        }
        const bool written = m_file->write(chunk) == n && m_file->flush();
        if (!written) {
            const QString error = m_file->errorString();
            // What part of the chunk the drive took goes again with the whole of it: cut it off.
            m_file->resize(m_currentSize);
            keepForRetry(std::move(chunk));
            reportWriteFailure(QStringLiteral("DesktopLogFileSink write failed: ") + error);
            return;
        }
        // A write that succeeds allows the next failure to be reported again.
        m_failureReported = false;
        m_currentSize += n;
        if (m_currentSize >= kRotateBytes)
            rotateLogFile();
        chunk.clear();
        // Picks up lines queued during the write, so the loop ends only when none are left or no
        // file is open.
        takeFormatted(chunk);
    }
}

// Kept lines are bounded like queued ones: past the bound the oldest go and are counted.
void DesktopLogFileSink::keepForRetry(QByteArray chunk)
{
    qsizetype lines = chunk.count('\n');
    if (lines > kMaxRetainedLines) {
        qsizetype cut = 0;
        const qsizetype excess = lines - kMaxRetainedLines;
        // Were the bound 3, a chunk of 5 lines would have an excess of 2, and cut would end just
        // past the second newline. Whole lines go, never part of one.
        for (qsizetype i = 0; i < excess; ++i)
            cut = chunk.indexOf('\n', cut) + 1;
        chunk.remove(0, cut);
        std::lock_guard guard(m_lock);
        m_droppedLines += excess;
    }
    m_retry = std::move(chunk);
}

bool DesktopLogFileSink::openNewLogFile(QString *error)
{
    const QString folder = logDirectory();
    if (folder.isEmpty()) {
        *error = QStringLiteral("DesktopLogFileSink log directory unavailable");
        return false;
    }
    QString prefix;
    QString lineStamp;
    {
        std::lock_guard guard(m_lock);
        prefix = m_prefix;
        lineStamp = FormatDesktopLogTime::formatLocalIso8601(now());
    }
    const QString stamp = FormatDesktopLogTime::fileNameStampOf(lineStamp);
    const QDir dir(folder);
    auto file = std::make_unique<QFile>();
    // NewOnly makes picking the first free name race-free against another window's sink.
    for (int n = 0;; ++n) {
        // The plain name comes first, then "_1", "_2" and so on while names within the same stamp
        // are taken.
        const QString name = n == 0 ? prefix + stamp + QStringLiteral(".log")
                                    : prefix + stamp + QLatin1Char('_') + QString::number(n) + QStringLiteral(".log");
        file->setFileName(dir.filePath(name));
        // Unbuffered: a refused write must leave no bytes in the file's own buffer to go out again
        // behind the retry.
        if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly | QIODevice::Unbuffered,
                       AppFolders::kPrivateFile))
            break;
        // A refused open with the file present means the name is taken, so the next number is
        // tried. With no file there, the cause lies elsewhere and another number would not help.
        if (!file->exists() || n > 10000) {
            *error = file->errorString();
            return false;
        }
    }
    const QByteArray header =
        (QStringLiteral("--- Vexo Desktop log session ") + stamp + QStringLiteral(" (") + m_buildMode
         + QStringLiteral(") ---\n"))
            .toUtf8();
    if (file->write(header) != header.size() || !file->flush()) {
        *error = file->errorString();
        // A drive too full for the header would otherwise gather one empty file per attempt.
        const QString path = file->fileName();
        file->close();
        QFile::remove(path);
        return false;
    }
    // The header counts towards the rotation size, and writeChunk cuts back to this size after a
    // refused write.
    m_currentSize = header.size();
    m_file = std::move(file);
    // Path and flags change together under the lock once the header is on disk, so other threads
    // never see an open sink without its path.
    std::lock_guard guard(m_lock);
    m_currentPath = m_file->fileName();
    m_writerOpen = true;
    m_initialised = true;
    return true;
}

void DesktopLogFileSink::rotateLogFile()
{
    // Leaves m_initialised set, so lines logged meanwhile go on queueing in m_lines, even if the
    // new file cannot be opened.
    closeWriter();
    QString error;
    if (!openNewLogFile(&error))
        reportWriteFailure(QStringLiteral("DesktopLogFileSink write failed: ") + error);
    {
        std::lock_guard guard(m_lock);
        drainPendingLocked();
    }
    enforceDirSizeLimit();
}

// The report is itself a log line: queued here, it asks for the very write that just failed, so
// a drive that stays full would report again on every pass. Once until a write succeeds.
void DesktopLogFileSink::reportWriteFailure(const QString &text)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    qCWarning(m_category).noquote() << text;
}

// Can be called with no file open. The flag is cleared before the file goes.
void DesktopLogFileSink::closeWriter()
{
    {
        std::lock_guard guard(m_lock);
        m_writerOpen = false;
    }
    if (!m_file)
        return;
    m_file->flush();
    m_file->close();
    m_file.reset();
}

void DesktopLogFileSink::enforceDirSizeLimit()
{
    // The list runs from oldest to newest over both log roots. Were the cap 100 and the sizes 50,
    // 40 and 30, the total of 120 would cost only the first file and leave 70.
    const QFileInfoList files = listAllLogFiles();
    qint64 total = 0;
    for (const QFileInfo &file : files)
        total += file.size();
    if (total <= kFolderCapBytes)
        return;
    const QString current = currentFilePath();
    for (const QFileInfo &file : files) {
        if (total <= kFolderCapBytes)
            break;
        // The file being written is kept even when it alone is over the cap.
        if (file.absoluteFilePath() == QFileInfo(current).absoluteFilePath())
            continue;
        // A file that could not be removed still counts, so the loop goes on to the next oldest.
        if (QFile::remove(file.absoluteFilePath()))
            total -= file.size();
    }
}

} // namespace vexo
