/*
 * Moves events from a native producer to a listener over one channel name, with listen and cancel
 * travelling as method calls on that same name. A sink wraps events in reply envelopes and queues
 * them in an outbox, which a task posted to the messenger empties in batches. The native side
 * makes a sink for an incoming listen and switches it off on cancel or on the next listen. The
 * listening side installs a message handler, sends its request, then sorts what arrives into
 * event, error and end.
 */
#include "platform/engine/event_channel.h"

namespace vexo::engine {

EventSink::EventSink(BinaryMessenger &messenger, QString channel)
    : m_messenger(messenger)
    , m_channel(std::move(channel))
{
}

void EventSink::post(QByteArray bytes, bool last)
{
    // The exchange lets one endOfStream through even when two threads race; an ordinary event just
    // reads the flag.
    if (m_cancelled->load() || (last ? m_ended.exchange(true) : m_ended.load()))
        return;
    {
        std::lock_guard lock(m_outbox->mutex);
        m_outbox->messages.append(std::move(bytes));
        // A drain is already queued and takes this one along.
        if (m_outbox->messages.size() > 1)
            return;
    }
    // The task captures the messenger pointer and the shared state, not the sink, so it still
    // works when the sink is destroyed before it runs.
    BinaryMessenger *messenger = &m_messenger;
    // Events already queued still go out after the end, but not after a cancel.
    m_messenger.post([messenger, channel = m_channel, cancelled = m_cancelled, outbox = m_outbox] {
        QList<QByteArray> batch;
        {
            std::lock_guard lock(outbox->mutex);
            // Swapping leaves the outbox empty, so the next post sees size 1 and queues a new
            // drain. The sends happen after the lock is released and do not hold up producers.
            batch.swap(outbox->messages);
        }
        for (const QByteArray &message : std::as_const(batch)) {
            if (cancelled->load())
                return;
            messenger->send(channel, message);
        }
    });
}

void EventSink::success(const StandardValue &event)
{
    post(encodeSuccessEnvelope(event), false);
}

void EventSink::error(const QString &code, const QString &message, const StandardValue &details)
{
    post(encodeErrorEnvelope({code, message, details}), false);
}

void EventSink::endOfStream()
{
    // An empty message marks the end of the stream.
    post(QByteArray(), true);
}

EventChannel::EventChannel(BinaryMessenger &messenger, QString name)
    : m_messenger(messenger)
    , m_name(name)
    , m_calls(messenger, std::move(name))
{
}

EventChannel::~EventChannel()
{
    if (m_listening)
        m_messenger.setMessageHandler(m_name, {});
}

void EventChannel::setStreamHandler(StreamHandler handler)
{
    if (!handler.onListen) {
        m_calls.setMethodCallHandler({});
        return;
    }
    // Shared by later calls of the handler: it holds the latest sink, or null before a listen and
    // after a cancel.
    auto current = std::make_shared<EventSinkPtr>();
    BinaryMessenger *messenger = &m_messenger;
    m_calls.setMethodCallHandler([messenger, name = m_name, handler = std::move(handler),
                                  current](const MethodCall &call, MethodResultPtr result) {
        const auto answer = [&result](const std::optional<MethodError> &error) {
            if (error)
                result->error(error->code, error->message, error->details);
            else
                result->success();
        };
        if (call.method == QLatin1String("listen")) {
            if (*current)
                (*current)->deactivate();
            *current = std::make_shared<EventSink>(*messenger, name);
            // The new sink is already current here, so onListen can emit events before it returns.
            answer(handler.onListen(call.arguments, *current));
        } else if (call.method == QLatin1String("cancel")) {
            if (!*current) {
                result->error(QStringLiteral("error"), QStringLiteral("No active stream to cancel"));
                return;
            }
            (*current)->deactivate();
            // Cleared before onCancel runs, so a repeated cancel gets the error above.
            current->reset();
            answer(handler.onCancel ? handler.onCancel(call.arguments) : std::nullopt);
        } else {
            result->notImplemented();
        }
    });
}

void EventChannel::listen(const StandardValue &arguments, StreamListener listener,
                          std::function<void(std::optional<MethodError>)> onListened)
{
    m_listening = true;
    // Installed before the listen request goes out, so the first events find a handler.
    m_messenger.setMessageHandler(m_name, [name = m_name, listener = std::move(listener)](
                                              const QByteArray &message, BinaryReply reply) {
        if (reply)
            reply({}, false);
        if (message.isEmpty()) {
            if (listener.onDone)
                listener.onDone();
            return;
        }
        const std::optional<MethodReply> event = decodeEnvelope(message);
        if (!event) {
            qWarning("[Engine] %s: undecodable event", qPrintable(name));
        } else if (event->success) {
            if (listener.onEvent)
                listener.onEvent(event->value);
        } else if (listener.onError) {
            listener.onError(event->error);
        }
    });
    MethodResponse response;
    if (onListened) {
        response.onSuccess = [onListened](const StandardValue &) { onListened(std::nullopt); };
        response.onError = [onListened](const MethodError &error) { onListened(error); };
        response.onNotImplemented = [onListened, name = m_name] {
            onListened(MethodError{QStringLiteral("not_implemented"), QStringLiteral("No stream handler on ") + name, {}});
        };
    }
    m_calls.invokeMethod(QStringLiteral("listen"), arguments, std::move(response));
}

void EventChannel::cancel(const StandardValue &arguments)
{
    // The flag stays set after onDone, so cancelling an ended stream still sends the request; a
    // second cancel does nothing.
    if (!m_listening)
        return;
    m_listening = false;
    m_messenger.setMessageHandler(m_name, {});
    m_calls.invokeMethod(QStringLiteral("cancel"), arguments);
}

} // namespace vexo::engine
