#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace vexo {

// The answers of slow work done once per key (a typeset formula, a drawn diagram): the last
// `capacity` answers are kept, and everyone who asks for a key while its work runs waits for the
// same answer. Callbacks run only while their receiver lives. One thread.
template<typename Answer>
class KeptAnswers
{
public:
    using Done = std::function<void(const Answer &)>;

    explicit KeptAnswers(int capacity)
        : m_capacity(capacity)
    {
    }

    [[nodiscard]] const Answer *find(const QString &key) const
    {
        const auto it = m_kept.constFind(key);
        return it == m_kept.constEnd() ? nullptr : &*it;
    }

    // Answers from what is kept, later through context's event loop, as fresh work would.
    // False when nothing is kept for key.
    bool answerLaterFromKept(QObject *context, const QString &key, QObject *receiver, Done &done)
    {
        const Answer *kept = find(key);
        if (!kept)
            return false;
        QMetaObject::invokeMethod(
            context, [receiver = QPointer<QObject>(receiver), done = std::move(done), answer = *kept] {
                if (receiver)
                    done(answer);
            }, Qt::QueuedConnection);
        return true;
    }

    // Adds a waiter; true when it is the first, so the caller must start the work.
    bool wait(const QString &key, QObject *receiver, Done done)
    {
        std::vector<Waiter> &waiters = m_waiting[key];
        waiters.push_back({receiver, std::move(done)});
        return waiters.size() == 1;
    }

    // Whether a live receiver still waits for key (work nobody waits for can be dropped).
    [[nodiscard]] bool awaited(const QString &key) const
    {
        const auto it = m_waiting.constFind(key);
        if (it == m_waiting.constEnd())
            return false;
        return std::any_of(it->begin(), it->end(), [](const Waiter &waiter) { return !waiter.receiver.isNull(); });
    }

    // Forgets the waiters of key without an answer (their work was dropped).
    void drop(const QString &key) { m_waiting.remove(key); }

    // Keeps the answer (dropping the oldest beyond capacity) and hands it to every waiter.
    void answer(const QString &key, const Answer &answer)
    {
        if (!m_kept.contains(key)) {
            if (m_order.size() >= size_t(m_capacity)) {
                m_kept.remove(m_order.front());
                m_order.pop_front();
            }
            m_order.push_back(key);
        }
        m_kept.insert(key, answer);
        const std::vector<Waiter> waiters = m_waiting.take(key);
        for (const Waiter &waiter : waiters) {
            if (waiter.receiver)
                waiter.done(answer);
        }
    }

private:
    struct Waiter
    {
        QPointer<QObject> receiver;
        Done done;
    };

    int m_capacity;
    QHash<QString, Answer> m_kept;
    std::deque<QString> m_order;
    QHash<QString, std::vector<Waiter>> m_waiting;
};

} // namespace vexo
