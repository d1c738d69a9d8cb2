#pragma once

// Counts the queued calls the application's thread runs while it lives: each one a turn of the
// event loop that cross-thread work cost it. Optionally only those to receivers of one class, and
// the turns they came in (calls closer together than a turn's gap share it).

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>

namespace vexo::test {

class QueuedCallCounter : public QObject
{
public:
    explicit QueuedCallCounter(const char *receiverClass = nullptr,
                               std::chrono::milliseconds turnGap = std::chrono::milliseconds(30))
        : m_receiverClass(receiverClass)
        , m_turnGap(turnGap)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    QueuedCallCounter(const QueuedCallCounter &) = delete;
    QueuedCallCounter &operator=(const QueuedCallCounter &) = delete;

    qint64 calls = 0;
    qint64 turns = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::MetaCall || (m_receiverClass && !receiver->inherits(m_receiverClass)))
            return false;
        ++calls;
        const auto now = std::chrono::steady_clock::now();
        if (turns == 0 || now - m_lastCall > m_turnGap)
            ++turns;
        m_lastCall = now;
        return false;
    }

private:
    const char *m_receiverClass;
    std::chrono::milliseconds m_turnGap;
    std::chrono::steady_clock::time_point m_lastCall;
};

} // namespace vexo::test
