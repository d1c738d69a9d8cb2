/*
 * Carries log lines from one window to another through an append-only file. On the writing side
 * installWriter hooks the sink's line mirror, and both the mirror and appendSharedLine end in
 * SharedFile::append. On the reading side a timer polls the file from a remembered byte offset and
 * prints whole lines. An empty path, which an empty support folder leaves, turns both sides into
 * no-ops.
 */
#include "services/recording/meeting_sub_window_log_bridge.h"

#include "app/app_context.h"
#include "common/app_folders.h"
#include "services/core/desktop_log_file_sink.h"
#include "services/core/format_desktop_log_time.h"
#include "services/core/log_redaction.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <mutex>

namespace vexo {

// Held by shared_ptr because the sink's mirror keeps its own reference and may still append after
// the bridge is gone.
struct MeetingSubWindowLogBridge::SharedFile
{
    QString path;
    // The sink's writer and the UI thread both append.
    std::mutex lock;

    void append(QByteArrayView bytes)
    {
        if (bytes.isEmpty() || path.isEmpty())
            return;
        std::lock_guard guard(lock);
        // Opened and closed on each append, so no handle stays open between writes; when opening
        // fails the bytes are dropped.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file.write(bytes.data(), bytes.size());
        file.flush();
    }
};

MeetingSubWindowLogBridge &MeetingSubWindowLogBridge::ensure(AppContext &context)
{
    if (auto *existing = context.findChild<MeetingSubWindowLogBridge *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new MeetingSubWindowLogBridge(AppFolders::support(), &context); // owned by the context
}

MeetingSubWindowLogBridge::MeetingSubWindowLogBridge(QString supportFolder, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<SharedFile>())
{
    if (!supportFolder.isEmpty())
        m_shared->path = QDir(supportFolder).filePath(kSharedLogName);
    m_forwardTimer.setInterval(kForwardIntervalMs);
    connect(&m_forwardTimer, &QTimer::timeout, this, &MeetingSubWindowLogBridge::forwardOnce);
}

QString MeetingSubWindowLogBridge::sharedLogPath() const
{
    return m_shared->path;
}

void MeetingSubWindowLogBridge::installWriter(DesktopLogFileSink &sink, const QString &windowId)
{
    if (m_writerInstalled || m_shared->path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_shared->path).absolutePath());
    m_writerInstalled = true;
    // The sink hands over its lines masked and stamped, as its own file gets them.
    sink.setLineMirror([shared = m_shared](QByteArrayView lines) { shared->append(lines); });
    // Logged after the mirror is set, so that this line can reach the shared file too.
    qCInfo(sink.category()).noquote() << QStringLiteral("[MeetingSubWin] writer installed windowId=%1 pid=%2")
                                             .arg(windowId)
                                             .arg(QCoreApplication::applicationPid());
}

void MeetingSubWindowLogBridge::appendSharedLine(const QString &line)
{
    if (!m_writerInstalled || line.isEmpty())
        return;
    // These lines bypass the sink, so masking and stamping happen here.
    QString text = LogRedaction::mask(line);
    if (!FormatDesktopLogTime::beginsWithStamp(text))
        text = FormatDesktopLogTime::stampLogLine(text);
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    m_shared->append(text.toUtf8());
}

void MeetingSubWindowLogBridge::startForwardingToConsole(ConsolePrint print)
{
    if (m_forwardingStarted || m_shared->path.isEmpty())
        return;
    m_forwardingStarted = true;
    m_print = print ? std::move(print) : ConsolePrint([](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
        std::fflush(stderr);
    });
    const QFileInfo info(m_shared->path);
    // Starting at the current size skips what is already there; a file that does not exist yet
    // starts at 0 and is printed from its first byte.
    m_forwardOffset = info.exists() ? info.size() : 0;
    m_forwardRemainder.clear();
    m_forwardTimer.start();
}

void MeetingSubWindowLogBridge::forwardOnce()
{
    if (!m_forwardingStarted)
        return;
    QFile file(m_shared->path);
    if (!file.exists())
        return;
    const qint64 length = file.size();
    if (length < m_forwardOffset) {
        // Replaced or cut: what is there now is new.
        m_forwardOffset = 0;
        m_forwardRemainder.clear();
    }
    // A failure to open or seek leaves the offset alone, so the next pass tries the same bytes
    // again.
    if (length == m_forwardOffset || !file.open(QIODevice::ReadOnly) || !file.seek(m_forwardOffset))
        return;
    const QByteArray added = file.read(length - m_forwardOffset);
    // Advances by what was actually read, so a short read is made up on the next pass.
    m_forwardOffset += added.size();
    m_forwardRemainder += added;
    // Text after the last line feed waits for its end: a remainder of "ab" followed by "c", a line
    // feed and "de" prints "abc" and keeps "de".
    const qsizetype lastFeed = m_forwardRemainder.lastIndexOf('\n');
    if (lastFeed < 0)
        return;
    const QByteArray whole = m_forwardRemainder.left(lastFeed);
    m_forwardRemainder.remove(0, lastFeed + 1);
    // Decoded per pass on whole lines, so a character split between two writes stays intact.
    const QStringList lines = QString::fromUtf8(whole).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.isEmpty())
            m_print(kConsolePrefix + line);
    }
}

} // namespace vexo
