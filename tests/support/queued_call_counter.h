#pragma once

// Counts the queued calls the application's thread runs while it lives: each one a turn of the
// event loop that cross-thread work cost it.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace vexo::test {

class QueuedCallCounter : public QObject
{
public:
    QueuedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    QueuedCallCounter(const QueuedCallCounter &) = delete;
    QueuedCallCounter &operator=(const QueuedCallCounter &) = delete;

    qint64 calls = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

} // namespace vexo::test
