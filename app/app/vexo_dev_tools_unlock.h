#pragma once

#include <QObject>

namespace vexo {

// The developer-tools switch. Lives in memory only: every start is locked. UI thread only.
class VexoDevToolsUnlock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] bool isUnlocked() const { return m_unlocked; }
    // Turns the tools on for the rest of the process's life; later calls do nothing.
    void unlock();

signals:
    void changed(bool unlocked);

private:
    bool m_unlocked = false;
};

} // namespace vexo
