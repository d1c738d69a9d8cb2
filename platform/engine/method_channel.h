#pragma once

// Method channels over a BinaryMessenger with the standard codec. Every call gets exactly one
// answer: success, error(code, message, details) or not implemented, possibly later and from any
// thread (the answer is posted to the messenger's thread).

#include "platform/engine/engine_api.h"
#include "platform/engine/standard_codec.h"

#include <atomic>
#include <memory>

namespace vexo::engine {

// The answer slot of one incoming call. The first answer wins; later ones are logged and dropped.
// A result dropped without an answer answers "not implemented", so the caller never hangs.
class MethodResult
{
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    // Safe from any thread.
    void success(const StandardValue &value = {});
    void error(const QString &code, const QString &message = {}, const StandardValue &details = {});
    void notImplemented();
    [[nodiscard]] bool answered() const { return m_answered.load(); }

private:
    bool claim();

    BinaryReply m_reply;
    std::atomic_bool m_answered{false};
};

using MethodResultPtr = std::shared_ptr<MethodResult>;
using MethodCallHandler = std::function<void(const MethodCall &call, MethodResultPtr result)>;

// What the caller of invokeMethod hears back; any member may be empty.
struct MethodResponse
{
    std::function<void(const StandardValue &value)> onSuccess;
    std::function<void(const MethodError &error)> onError;
    std::function<void()> onNotImplemented;
};

class MethodChannel
{
public:
    // The messenger must outlive the channel. Use on the messenger's thread.
    MethodChannel(BinaryMessenger &messenger, QString name);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] BinaryMessenger &messenger() const { return m_messenger; }

    // An empty handler removes it. A handler that throws answers error "internal_error".
    void setMethodCallHandler(MethodCallHandler handler);
    // Safe from any thread: the send is posted to the messenger's thread.
    void invokeMethod(const QString &method, const StandardValue &arguments = {}, MethodResponse response = {});

private:
    BinaryMessenger &m_messenger;
    QString m_name;
    bool m_ownsHandler = false;
};

// Decodes a binary reply into the three answers. Shared by method and event channels.
void deliverMethodReply(const QString &channel, const QByteArray &reply, bool notImplemented,
                        const MethodResponse &response);

} // namespace vexo::engine
