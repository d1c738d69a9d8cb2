#pragma once

#include <QObject>

namespace vexo {

// Lets a coroutine wait for a callback that may also run before the wait starts: check done(),
// else await fired(). Fires at most once.
class OneShotSignal : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] bool done() const { return m_done; }
    void fire()
    {
        if (m_done)
            return;
        m_done = true;
        emit fired();
    }

signals:
    void fired();

private:
    bool m_done = false;
};

} // namespace vexo
