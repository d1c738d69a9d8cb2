#pragma once

// The named single-instance mutex as a lock file in the user's runtime folder. The lock is
// released when the object dies or the process ends (a file no live process holds is taken over).

#include <QString>

#include <memory>

class QLockFile;

namespace vexo::os {

class SingleInstanceLock
{
public:
    enum class Result { Acquired, AlreadyHeld, Failed };

    explicit SingleInstanceLock(const QString &mutexName);
    ~SingleInstanceLock();

    // The lock file path derived from the mutex name ("Local\A.B" -> <runtime>/Local_A.B.lock).
    [[nodiscard]] static QString lockFilePath(const QString &mutexName);
    // Does not block.
    Result acquire();
    void release();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace vexo::os
