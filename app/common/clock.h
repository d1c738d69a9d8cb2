#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace vexo {

// One timer of a Clock. Destroying it stops it; the callback never runs after that. It may outlive the
// clock that made it.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
    // (Re)starts the timer; a repeating timer fires every intervalMs until stopped.
    virtual void start(qint64 intervalMs, bool repeating, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

// Time and timers for code whose behaviour depends on time, so tests can drive it.
// Main thread only.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> createTimer() = 0;
};

// The computer's clock with QTimer timers.
class SystemClock final : public Clock
{
public:
    [[nodiscard]] qint64 nowMs() const override;
    [[nodiscard]] std::unique_ptr<ClockTimer> createTimer() override;
};

} // namespace vexo
