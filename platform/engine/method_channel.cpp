/*
 * Runs calls and their answers over a named message channel. An incoming message is decoded and
 * passed to the handler with a shared MethodResult, whose atomic flag lets one answer through,
 * whichever thread it comes from. An outgoing call is encoded at once and posted to the messenger;
 * its reply comes back through deliverMethodReply, which picks one of the caller's callbacks.
 */
#include "platform/engine/method_channel.h"

#include <exception>

namespace vexo::engine {

MethodResult::MethodResult(BinaryReply reply)
    : m_reply(std::move(reply))
{
}

// Runs when the last holder lets go, so a handler can keep the result and answer later. A call
// that came without a reply function ends silently.
MethodResult::~MethodResult()
{
    if (!m_answered.exchange(true) && m_reply) {
        qWarning("[Engine] a channel call was dropped without an answer; answering not implemented");
        m_reply({}, true);
    }
}

bool MethodResult::claim()
{
    if (m_answered.exchange(true)) {
        qWarning("[Engine] a channel call was answered twice; the second answer is dropped");
        return false;
    }
    // False for a call that came without a reply function: it counts as answered, but nothing is
    // encoded or sent.
    return static_cast<bool>(m_reply);
}

void MethodResult::success(const StandardValue &value)
{
    if (claim())
        m_reply(encodeSuccessEnvelope(value), false);
}

void MethodResult::error(const QString &code, const QString &message, const StandardValue &details)
{
    if (claim())
        m_reply(encodeErrorEnvelope({code, message, details}), false);
}

void MethodResult::notImplemented()
{
    if (claim())
        m_reply({}, true);
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    // A channel that just invokes methods must not remove a handler set by someone else under the
    // same name, such as EventChannel's event handler.
    if (m_ownsHandler)
        m_messenger.setMessageHandler(m_name, {});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    m_ownsHandler = static_cast<bool>(handler);
    if (!handler) {
        m_messenger.setMessageHandler(m_name, {});
        return;
    }
    m_messenger.setMessageHandler(m_name, [name = m_name, handler = std::move(handler)](
                                              const QByteArray &message, BinaryReply reply) {
        // Shared because the handler may store it past this call; the local copy keeps it alive
        // for the error answers below.
        auto result = std::make_shared<MethodResult>(std::move(reply));
        const std::optional<MethodCall> call = decodeMethodCall(message);
        if (!call) {
            qWarning("[Engine] %s: undecodable method call", qPrintable(name));
            result->error(QStringLiteral("bad_message"), QStringLiteral("The method call could not be decoded"));
            return;
        }
        try {
            handler(*call, result);
        } catch (const std::exception &e) {
            qWarning("[Engine] %s.%s failed: %s", qPrintable(name), qPrintable(call->method), e.what());
            // A handler can answer and then throw; the first answer stands and the failure is just
            // logged.
            if (!result->answered())
                result->error(QStringLiteral("internal_error"), QString::fromUtf8(e.what()));
        } catch (...) {
            qWarning("[Engine] %s.%s failed", qPrintable(name), qPrintable(call->method));
            if (!result->answered())
                result->error(QStringLiteral("internal_error"), QStringLiteral("Unknown failure"));
        }
    });
}

void deliverMethodReply(const QString &channel, const QByteArray &reply, bool notImplemented,
                        const MethodResponse &response)
{
    if (notImplemented) {
        if (response.onNotImplemented)
            response.onNotImplemented();
        return;
    }
    const std::optional<MethodReply> decoded = decodeEnvelope(reply);
    // An empty reply lands here too, since an envelope has at least its flag byte.
    if (!decoded) {
        qWarning("[Engine] %s: undecodable reply", qPrintable(channel));
        if (response.onError)
            response.onError({QStringLiteral("bad_reply"), QStringLiteral("The reply could not be decoded"), {}});
        return;
    }
    if (decoded->success) {
        if (response.onSuccess)
            response.onSuccess(decoded->value);
    } else if (response.onError) {
        response.onError(decoded->error);
    }
}

void MethodChannel::invokeMethod(const QString &method, const StandardValue &arguments, MethodResponse response)
{
    QByteArray message = encodeMethodCall({method, arguments});
    BinaryMessenger *messenger = &m_messenger;
    // Read before response is moved into the task. With no callback set, send gets an empty reply
    // function.
    const bool wantsReply = response.onSuccess || response.onError || response.onNotImplemented;
    m_messenger.post([messenger, name = m_name, message = std::move(message), wantsReply,
                      response = std::move(response)]() mutable {
        BinaryReply reply;
        if (wantsReply) {
            reply = [name, response = std::move(response)](const QByteArray &bytes, bool notImplemented) {
                deliverMethodReply(name, bytes, notImplemented, response);
            };
        }
        messenger->send(name, message, std::move(reply));
    });
}

} // namespace vexo::engine
