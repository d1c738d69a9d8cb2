/*
 * Carries messages between the two ends of one engine's channels through a shared core that holds
 * the lock, both handler tables and the object whose thread runs every delivery. Sending queues a
 * task that looks up the other end's handler and calls it, and the answer is queued back the same
 * way. Tasks and ends hold the core only weakly, so whatever is still pending when the messenger
 * goes is dropped instead of keeping it alive.
 */
#include "platform/engine/engine_messenger.h"

#include <QHash>
#include <QObject>

#include <atomic>
#include <exception>
#include <mutex>

namespace vexo::engine {

struct EngineMessenger::Core
{
    std::mutex mutex;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    bool alive = true;
    // Indexed by the end that set the handler: 0 native, 1 app.
    QHash<QString, BinaryMessageHandler> handlers[2];

    // Queues fn onto the owning thread; dropped once the messenger is gone.
    static void post(const std::weak_ptr<Core> &weak, std::function<void()> fn)
    {
        const std::shared_ptr<Core> core = weak.lock();
        if (!core)
            return;
        // Held across the queueing as well as the check, so the destructor cannot take the context
        // away between the two.
        std::lock_guard lock(core->mutex);
        if (!core->alive)
            return;
        QMetaObject::invokeMethod(core->context.get(), [fn = std::move(fn)] { runGuarded(fn); }, Qt::QueuedConnection);
    }

    // Handlers and callbacks are app and plug-in code; nothing they throw may reach the event loop.
    static void runGuarded(const std::function<void()> &fn)
    {
        try {
            fn();
        } catch (const std::exception &e) {
            qWarning("[Engine] a channel task failed: %s", e.what());
        } catch (...) {
            qWarning("[Engine] a channel task failed");
        }
    }

    // Returns a copy, so the lock is free again before the handler runs and the handler may itself
    // set or remove handlers.
    BinaryMessageHandler handler(int side, const QString &channel)
    {
        std::lock_guard lock(mutex);
        return handlers[side].value(channel);
    }
};

class EngineMessenger::Side : public BinaryMessenger
{
public:
    Side(std::weak_ptr<Core> core, int index) : m_core(std::move(core)), m_index(index) {}

    void send(const QString &channel, const QByteArray &message, BinaryReply reply) override
    {
        const std::weak_ptr<Core> weak = m_core;
        const int peer = 1 - m_index;
        // The handler is looked up at delivery, not here, so one set after the send but before its
        // turn in the event loop still gets the message.
        Core::post(weak, [weak, peer, channel, message, reply = std::move(reply)]() mutable {
            const std::shared_ptr<Core> core = weak.lock();
            if (!core)
                return;
            const BinaryMessageHandler handler = core->handler(peer, channel);
            if (!handler) {
                // Already on the owning thread, so the reply is called directly.
                if (reply)
                    reply({}, true);
                return;
            }
            handler(message, onceOnOwnerThread(weak, std::move(reply)));
        });
    }

    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        const std::shared_ptr<Core> core = m_core.lock();
        if (!core)
            return;
        std::lock_guard lock(core->mutex);
        if (handler)
            core->handlers[m_index].insert(channel, std::move(handler));
        else
            core->handlers[m_index].remove(channel);
    }

    [[nodiscard]] BinaryMessageHandler messageHandler(const QString &channel) const override
    {
        const std::shared_ptr<Core> core = m_core.lock();
        return core ? core->handler(m_index, channel) : BinaryMessageHandler();
    }

    void post(std::function<void()> fn) override { Core::post(m_core, std::move(fn)); }
    [[nodiscard]] QObject *deliveryContext() const override
    {
        const std::shared_ptr<Core> core = m_core.lock();
        return core ? core->context.get() : nullptr;
    }

private:
    // The handler may answer late and from any thread; the sender hears back once, on its thread.
    static BinaryReply onceOnOwnerThread(const std::weak_ptr<Core> &weak, BinaryReply reply)
    {
        // Shared because copies of the reply function must all count as one answer.
        auto answered = std::make_shared<std::atomic_bool>(false);
        return [weak, answered, reply = std::move(reply)](const QByteArray &bytes, bool notImplemented) {
            // The atomic exchange lets exactly one caller through, even when two threads answer at
            // the same moment.
            if (answered->exchange(true)) {
                qWarning("[Engine] a channel reply was sent twice; the second is dropped");
                return;
            }
            if (reply)
                Core::post(weak, [reply, bytes, notImplemented] { reply(bytes, notImplemented); });
        };
    }

    std::weak_ptr<Core> m_core;
    int m_index;
};

EngineMessenger::EngineMessenger()
    : m_core(std::make_shared<Core>())
    , m_native(std::make_unique<Side>(m_core, 0))
    , m_app(std::make_unique<Side>(m_core, 1))
{
}

EngineMessenger::~EngineMessenger()
{
    // Handlers and the context die outside the lock: their captures may call back in.
    std::unique_ptr<QObject> context;
    // Declared after the context, so the handlers are destroyed first and the context with its
    // queued calls last.
    QHash<QString, BinaryMessageHandler> handlers[2];
    {
        std::lock_guard lock(m_core->mutex);
        // Another thread may already hold the core when the messenger goes; this flag stops it
        // from posting to the context moved out below.
        m_core->alive = false;
        context = std::move(m_core->context);
        handlers[0].swap(m_core->handlers[0]);
        handlers[1].swap(m_core->handlers[1]);
    }
    // Deleting the context discards every queued delivery.
}

BinaryMessenger &EngineMessenger::nativeSide()
{
    return *m_native;
}

BinaryMessenger &EngineMessenger::appSide()
{
    return *m_app;
}

} // namespace vexo::engine
