#include "platform/os/single_instance_lock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace vexo::os {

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
    return m_lock->error() == QLockFile::LockFailedError ? Result::AlreadyHeld : Result::Failed;
}

void SingleInstanceLock::release()
{
    m_lock->unlock();
}

} // namespace vexo::os
