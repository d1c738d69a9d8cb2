#pragma once

// Event streams of the capture chain: data, errors and an end, to any number of listeners. A
// subscription cancels when destroyed. A listener may cancel itself or others from inside a
// callback. Event-loop thread only.

#include "services/media/audio_task.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

class StreamSubscription
{
public:
    virtual ~StreamSubscription() = default;
};

using StreamSubscriptionPtr = std::unique_ptr<StreamSubscription>;

template<typename T> struct StreamHandlers
{
    std::function<void(const T &)> onData;
    std::function<void(const AudioError &)> onError;
    std::function<void()> onDone;
};

template<typename T> class AudioStream
{
public:
    // onFirstListen runs when a listener arrives at a stream without one; onLastCancel when the
    // last listener cancels (not when the stream ends).
    AudioStream(std::function<void()> onFirstListen = {}, std::function<void()> onLastCancel = {})
        : m_core(std::make_shared<Core>())
    {
        m_core->onFirstListen = std::move(onFirstListen);
        m_core->onLastCancel = std::move(onLastCancel);
    }

    // Listening to a closed stream delivers the end at once.
    [[nodiscard]] StreamSubscriptionPtr listen(StreamHandlers<T> handlers) const
    {
        if (m_core->closed) {
            if (handlers.onDone)
                handlers.onDone();
            return std::make_unique<StreamSubscription>();
        }
        const int id = ++m_core->nextId;
        const bool first = m_core->listeners.empty();
        m_core->listeners.emplace(id, std::make_shared<const StreamHandlers<T>>(std::move(handlers)));
        if (first && m_core->onFirstListen)
            m_core->onFirstListen();
        return std::make_unique<Subscription>(m_core, id);
    }

    void add(const T &value) const
    {
        if (m_core->closed)
            return;
        forEach([&value](const StreamHandlers<T> &h) {
            if (h.onData)
                h.onData(value);
        });
    }

    void addError(const AudioError &error) const
    {
        if (m_core->closed)
            return;
        forEach([&error](const StreamHandlers<T> &h) {
            if (h.onError)
                h.onError(error);
        });
    }

    void close() const
    {
        if (m_core->closed)
            return;
        m_core->closed = true;
        auto listeners = std::exchange(m_core->listeners, {});
        for (auto &[id, h] : listeners)
            if (h->onDone)
                h->onDone();
    }

    // A handle that does not keep the stream alive, for state the stream itself owns.
    class Weak
    {
    public:
        Weak() = default;
        explicit Weak(const AudioStream &stream)
            : m_core(stream.m_core)
        {
        }
        [[nodiscard]] std::optional<AudioStream> lock() const
        {
            if (auto core = m_core.lock())
                return AudioStream(std::move(core));
            return std::nullopt;
        }

    private:
        std::weak_ptr<typename AudioStream::Core> m_core;
    };

    [[nodiscard]] bool isClosed() const { return m_core->closed; }
    [[nodiscard]] bool hasListener() const { return !m_core->listeners.empty(); }

private:
    struct Core
    {
        // Shared so an event under way holds a listener's handlers while they cancel themselves.
        std::map<int, std::shared_ptr<const StreamHandlers<T>>> listeners;
        int nextId = 0;
        bool closed = false;
        std::function<void()> onFirstListen;
        std::function<void()> onLastCancel;
    };

    class Subscription final : public StreamSubscription
    {
    public:
        Subscription(std::shared_ptr<Core> core, int id)
            : m_core(std::move(core))
            , m_id(id)
        {
        }
        ~Subscription() override
        {
            if (m_core->listeners.erase(m_id) > 0 && m_core->listeners.empty() && m_core->onLastCancel)
                m_core->onLastCancel();
        }

    private:
        std::shared_ptr<Core> m_core;
        int m_id;
    };

    explicit AudioStream(std::shared_ptr<Core> core)
        : m_core(std::move(core))
    {
    }

    // Reaches the listeners present when the event began, in order of listening, skipping any
    // cancelled meanwhile. Ids only grow, so those that join during the event lie past `last`.
    template<typename F> void forEach(F &&call) const
    {
        auto core = m_core; // a handler may drop the stream itself
        const int last = core->nextId;
        int previous = 0;
        for (;;) {
            auto it = core->listeners.upper_bound(previous);
            if (it == core->listeners.end() || it->first > last)
                break;
            previous = it->first;
            const auto handlers = it->second; // the handler may cancel its own subscription
            call(*handlers);
        }
    }

    std::shared_ptr<Core> m_core;
};

using PcmStream = AudioStream<QByteArray>;

} // namespace vexo
