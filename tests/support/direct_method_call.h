#pragma once

// Calls a native method handler directly (no messenger) and decodes its one answer, for tests of
// handlers that answer synchronously.

#include "platform/engine/method_channel.h"

#include <functional>

namespace vexo::test {

struct DirectAnswer
{
    bool answered = false;
    bool notImplemented = false;
    bool success = false;
    engine::StandardValue value;
    engine::MethodError error;
};

inline DirectAnswer callDirect(const std::function<void(const engine::MethodCall &, engine::MethodResultPtr)> &handler,
                               const QString &method, const engine::StandardValue &arguments = {})
{
    DirectAnswer answer;
    auto result = std::make_shared<engine::MethodResult>([&answer](const QByteArray &reply, bool notImplemented) {
        answer.answered = true;
        answer.notImplemented = notImplemented;
        if (notImplemented)
            return;
        if (const auto decoded = engine::decodeEnvelope(reply)) {
            answer.success = decoded->success;
            answer.value = decoded->value;
            answer.error = decoded->error;
        }
    });
    handler({method, arguments}, result);
    return answer;
}

} // namespace vexo::test
