/*
 * Finds a helper program and runs it as a child process, turning its standard output into
 * received() signals and its end into one ended() signal. Output flows from QProcess through
 * readOutput() into the frame reader. A failed start, an exit, a crash and a broken stream all
 * lead to end(), where m_ended lets the first reason through and stops further sending and
 * reading.
 */
#include "platform/process/helper_process.h"

#include "platform/engine/plugin_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace vexo {

// Takes the first match in the order of searchFolders(); a file without execute permission is
// passed over.
QString findHelperProgram(const QString &name)
{
    for (const QString &folder : plugin_library::searchFolders()) {
        const QFileInfo program(QDir(folder).filePath(name));
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return {};
}

HelperProcess::HelperProcess(QString program, QStringList arguments, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_process(new QProcess(this))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The helper shows no window of its own.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &HelperProcess::readOutput);
    // A crash raises errorOccurred as well as finished, so just the failed start is handled here,
    // for which finished is not emitted.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(QStringLiteral("%1 did not start: %2").arg(QFileInfo(m_program).fileName(), m_process->errorString()));
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Messages still in the pipe are delivered before the end is reported; calling end() first
        // would make readOutput() drop them.
        readOutput();
        end(status == QProcess::CrashExit ? QStringLiteral("%1 crashed").arg(QFileInfo(m_program).fileName())
                                          : QStringLiteral("%1 exited with code %2").arg(QFileInfo(m_program).fileName()).arg(code));
    });
}

HelperProcess::~HelperProcess()
{
    // No signal of the process may reach this object from here on, as the process can outlive it.
    m_process->disconnect(this);
    if (m_process->state() == QProcess::NotRunning)
        return; // deleted with this
    // The helper ends when its input closes; it is left to do so, away from this object.
    QProcess *process = m_process;
    process->setParent(QCoreApplication::instance());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // With process as the context object, the timer is dropped when the helper ends in time and is
    // deleted.
    QTimer::singleShot(kEndGrace, process, [process] {
        qWarning("[Helper] pid %lld did not end when asked; killing it", static_cast<long long>(process->processId()));
        process->kill();
    });
    process->closeWriteChannel();
}

void HelperProcess::start()
{
    m_process->start(m_program, m_arguments);
}

void HelperProcess::send(const QVariantMap &message)
{
    if (!m_ended)
        m_process->write(framed_messages::frame(message));
}

qint64 HelperProcess::processId() const
{
    return m_process->processId();
}

void HelperProcess::readOutput()
{
    if (m_ended)
        return;
    m_reader.append(m_process->readAllStandardOutput());
    while (std::optional<QVariantMap> message = m_reader.next()) {
        emit received(*message);
        if (m_ended)
            return;
    }
    if (m_reader.broken()) {
        // The end is reported before the kill, so the crash that kill() brings about finds m_ended
        // set and this reason stands.
        end(QStringLiteral("%1 wrote what is not a message").arg(QFileInfo(m_program).fileName()));
        m_process->kill();
    }
}

void HelperProcess::end(const QString &why)
{
    if (m_ended)
        return;
    m_ended = true;
    qWarning("[Helper] %s", qPrintable(why));
    emit ended(why);
}

} // namespace vexo
