#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo::test {

// Runs an eager coroutine to completion in the background and keeps its result for the test.
template <typename T>
class CoroCapture
{
public:
    explicit CoroCapture(QCoro::Task<T> task)
        : m_runner(collect(m_value, std::move(task)))
    {
    }
    [[nodiscard]] bool done() const { return m_value.has_value(); }
    T &value() { return *m_value; }

private:
    static QCoro::Task<> collect(std::optional<T> &out, QCoro::Task<T> task) { out = co_await std::move(task); }
    std::optional<T> m_value;
    QCoro::Task<> m_runner;
};

} // namespace vexo::test
