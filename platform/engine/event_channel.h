#pragma once

// Event channels: the app listens (and cancels) with a method call on the channel; the native
// side answers with a stream of events (success / error / end) through an EventSink.

#include "platform/engine/method_channel.h"

#include <mutex>

namespace vexo::engine {

// Where a native stream puts its events. Safe from any thread: each event is posted to the
// messenger's thread in order. After a cancel, a new listen or the end, further events are
// dropped. A sink must not outlive the messenger (plug-ins stop their threads when destroyed).
class EventSink
{
public:
    EventSink(BinaryMessenger &messenger, QString channel);

    void success(const StandardValue &event);
    void error(const QString &code, const QString &message = {}, const StandardValue &details = {});
    void endOfStream();
    [[nodiscard]] bool active() const { return !m_cancelled->load() && !m_ended.load(); }
    // Called by the channel when the listener goes away.
    void deactivate() { m_cancelled->store(true); }

private:
    void post(QByteArray bytes, bool last);

    // Events posted but not yet handed to the messenger; a burst goes out as one batch.
    struct Outbox
    {
        std::mutex mutex;
        QList<QByteArray> messages;
    };

    BinaryMessenger &m_messenger;
    QString m_channel;
    std::shared_ptr<Outbox> m_outbox = std::make_shared<Outbox>();
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
    std::atomic_bool m_ended{false};
};

using EventSinkPtr = std::shared_ptr<EventSink>;

// The native side of a stream. Return an error to refuse the listen / cancel.
struct StreamHandler
{
    std::function<std::optional<MethodError>(const StandardValue &arguments, EventSinkPtr sink)> onListen;
    std::function<std::optional<MethodError>(const StandardValue &arguments)> onCancel;
};

// The listening side's callbacks; any member may be empty.
struct StreamListener
{
    std::function<void(const StandardValue &event)> onEvent;
    std::function<void(const MethodError &error)> onError;
    std::function<void()> onDone;
};

class EventChannel
{
public:
    // The messenger must outlive the channel. Use on the messenger's thread.
    EventChannel(BinaryMessenger &messenger, QString name);
    ~EventChannel();
    EventChannel(const EventChannel &) = delete;
    EventChannel &operator=(const EventChannel &) = delete;

    [[nodiscard]] const QString &name() const { return m_name; }

    // Native side. A second listen replaces the first listener's sink.
    void setStreamHandler(StreamHandler handler);

    // Listening side. onListened hears whether the native side accepted (empty error) or refused.
    void listen(const StandardValue &arguments, StreamListener listener,
                std::function<void(std::optional<MethodError>)> onListened = {});
    void cancel(const StandardValue &arguments = {});

private:
    BinaryMessenger &m_messenger;
    QString m_name;
    MethodChannel m_calls;
    bool m_listening = false;
};

} // namespace vexo::engine
