#pragma once

// The standard codec: typed values to bytes and back, plus the method-call and reply envelopes
// that method and event channels carry. Pure functions; safe on any thread.
//
// Wire form (little-endian): one kind byte, then the payload. Sizes are 1 byte below 254,
// 254 + uint16, or 255 + uint32. Strings are UTF-8. A method call is the method name as a
// string value followed by the arguments value. A success reply is byte 0 + value; an error
// reply is byte 1 + code (string) + message (string or null) + details (any value).

#include "platform/engine/standard_value.h"

#include <optional>

namespace vexo::engine {

[[nodiscard]] QByteArray encodeValue(const StandardValue &value);
// Null when the bytes are not exactly one well-formed value.
[[nodiscard]] std::optional<StandardValue> decodeValue(const QByteArray &bytes);

struct MethodCall
{
    QString method;
    StandardValue arguments;
};

[[nodiscard]] QByteArray encodeMethodCall(const MethodCall &call);
[[nodiscard]] std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes);

struct MethodError
{
    QString code;
    QString message;
    StandardValue details;
};

// A decoded reply envelope: either a success value or an error.
struct MethodReply
{
    bool success = false;
    StandardValue value;
    MethodError error;
};

[[nodiscard]] QByteArray encodeSuccessEnvelope(const StandardValue &value);
[[nodiscard]] QByteArray encodeErrorEnvelope(const MethodError &error);
// Null when the bytes are no well-formed envelope.
[[nodiscard]] std::optional<MethodReply> decodeEnvelope(const QByteArray &bytes);

} // namespace vexo::engine
