#pragma once

// Method calls of the capture chain over an engine channel, as Async results: a host error
// becomes AudioError::platform, no handler becomes AudioError::missingPlugin.

#include "services/media/audio_task.h"

#include "platform/engine/method_channel.h"

#include <QByteArray>

namespace vexo {

// The error of a call that no handler answers.
[[nodiscard]] AudioError missingPluginError(const QString &method, const QString &channel);

[[nodiscard]] AudioTask<engine::StandardValue> invokeChannelMethod(engine::MethodChannel &channel, const QString &method,
                                                               const engine::StandardValue &arguments = {});

// PCM carried by a channel value: none gives empty, bytes as they are, a list of integers copied
// byte by byte; anything else is a state error `prefix` followed by the value's type.
[[nodiscard]] Result<QByteArray> coercePcmValue(const engine::StandardValue &value, const QString &prefix);

} // namespace vexo
