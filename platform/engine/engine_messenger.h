#pragma once

// The channels of one engine instance, as two ends of one pipe: the native end (host and
// plug-ins) and the app end. A message sent on one end reaches the handler the other end set for
// that channel name, always queued onto the owning thread, so no handler runs inside a send.

#include "platform/engine/engine_api.h"

#include <memory>

class QObject;

namespace vexo::engine {

class EngineMessenger
{
public:
    // Owned by the thread that constructs it; that thread must run a Qt event loop.
    EngineMessenger();
    ~EngineMessenger();
    EngineMessenger(const EngineMessenger &) = delete;
    EngineMessenger &operator=(const EngineMessenger &) = delete;

    [[nodiscard]] BinaryMessenger &nativeSide();
    [[nodiscard]] BinaryMessenger &appSide();

private:
    struct Core;
    class Side;
    std::shared_ptr<Core> m_core;
    std::unique_ptr<Side> m_native;
    std::unique_ptr<Side> m_app;
};

} // namespace vexo::engine
