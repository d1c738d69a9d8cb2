#include "platform/os/single_instance_lock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <chrono>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexo::os {
namespace {

// A holder writes its lock file only after it has locked it, so an empty file this young may
// belong to a start still under way.
constexpr std::chrono::seconds kEmptyFileGrace{2};

// QLockFile judges a file by the process id written in it, which a dead holder defeats when
// the id has been reused (by any process or thread of the same program) or the file was cut
// short; then no later start could ever run. The kernel's lock on the file goes with the
// process that held it, so a file nobody holds is removed, unless it was replaced meanwhile.
bool removeUnheldLockFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened{};
    struct stat named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::stat(native.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(opened.st_mtime);
        if (opened.st_size > 0 || age > kEmptyFileGrace)
            removed = ::unlink(native.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

} // namespace

QString SingleInstanceLock::lockFilePath(const QString &mutexName)
{
    QString name = mutexName;
    name.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

SingleInstanceLock::SingleInstanceLock(const QString &mutexName)
    : m_lock(std::make_unique<QLockFile>(lockFilePath(mutexName)))
{
    // A live holder never goes stale; only a dead process's file is taken over.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

SingleInstanceLock::Result SingleInstanceLock::acquire()
{
    if (m_lock->tryLock(0))
        return Result::Acquired;
    if (m_lock->error() == QLockFile::LockFailedError && removeUnheldLockFile(m_lock->fileName()) && m_lock->tryLock(0))
        return Result::Acquired;
    return m_lock->error() == QLockFile::LockFailedError ? Result::AlreadyHeld : Result::Failed;
}

void SingleInstanceLock::release()
{
    m_lock->unlock();
}

} // namespace vexo::os
