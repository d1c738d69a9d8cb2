/*
 * Keeps simulated time as a number that singleShot adds delays to and advance moves forward. The
 * clock's list and the returned handle share each entry, so destroying the handle cancels the
 * callback by clearing a flag, without touching the list.
 */
#pragma once

#include "services/minutes/minutes_clock.h"

#include <algorithm>
#include <list>
#include <memory>

namespace vexo::test {

// A minutes clock that moves only when told; due callbacks run in time order inside advance().
class ManualMinutesClock : public MinutesClock
{
public:
    qint64 nowMs() const override { return m_now; }

    std::unique_ptr<MinutesClockTimer> singleShot(qint64 delayMs, std::function<void()> callback) override
    {
        // A negative delay counts as zero, and even then the callback waits for the next advance,
        // where advance(0) is enough.
        auto entry = std::make_shared<Entry>(Entry { m_now + std::max<qint64>(0, delayMs), m_serial++, std::move(callback), true });
        m_pending.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            // Repeated every round because a callback may have cancelled other entries.
            m_pending.remove_if([](const std::shared_ptr<Entry> &e) { return !e->alive; });
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const auto &a, const auto &b) {
                // Entries due at the same time run in the order they were created.
                return a->due != b->due ? a->due < b->due : a->serial < b->serial;
            });
            if (next == m_pending.end() || (*next)->due > target)
                break;
            std::shared_ptr<Entry> entry = *next;
            m_pending.erase(next);
            // Time stops at each due point, so a callback that sets a new timer counts from there.
            // From 1000, advance(500) runs a 200 ms timer at 1200; rearmed there, it runs again at
            // 1400 and then waits for 1600.
            m_now = entry->due;
            entry->alive = false;
            entry->callback();
        }
        m_now = target;
    }

    [[nodiscard]] size_t pendingCount() const
    {
        // Cancelled entries stay listed until the next advance, so the list's size would count too
        // many.
        return static_cast<size_t>(std::count_if(m_pending.begin(), m_pending.end(), [](const auto &e) { return e->alive; }));
    }

private:
    struct Entry
    {
        qint64 due;
        quint64 serial;
        std::function<void()> callback;
        bool alive;
    };

    struct Handle : MinutesClockTimer
    {
        explicit Handle(std::shared_ptr<Entry> e)
            : entry(std::move(e))
        {
        }
        ~Handle() override { entry->alive = false; }
        std::shared_ptr<Entry> entry;
    };

    qint64 m_now = 1000;
    quint64 m_serial = 0;
    std::list<std::shared_ptr<Entry>> m_pending;
};

} // namespace vexo::test
