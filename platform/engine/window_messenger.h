#pragma once

// Window-to-window channels as a BinaryMessenger, so MethodChannel works between windows:
// sends go to one window (its controller channel) or to every other window (a one-way named
// channel); handlers set here serve what other windows send to this one.

#include "platform/engine/engine_api.h"

#include <optional>

namespace vexo::engine {

class WindowMessenger : public BinaryMessenger
{
public:
    // To every other window.
    WindowMessenger(EngineInstance &engine) : m_engine(engine) {}
    // To one window.
    WindowMessenger(EngineInstance &engine, qint64 target) : m_engine(engine), m_target(target) {}

    void send(const QString &channel, const QByteArray &message, BinaryReply reply = {}) override
    {
        if (m_target)
            m_engine.windows().sendToWindow(*m_target, channel, message, std::move(reply));
        else
            m_engine.windows().sendToOtherWindows(channel, message, std::move(reply));
    }
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        m_engine.windows().setWindowMessageHandler(channel, std::move(handler));
    }
    void post(std::function<void()> fn) override { m_engine.messenger().post(std::move(fn)); }
    [[nodiscard]] QObject *deliveryContext() const override { return m_engine.messenger().deliveryContext(); }

private:
    EngineInstance &m_engine;
    std::optional<qint64> m_target;
};

// The name of each window's controller channel.
inline constexpr const char *kWindowControllerChannel = "vexo.window/controller";

} // namespace vexo::engine
