#pragma once

#include <QByteArray>

namespace vexo {

// System audio (a, attenuated to 0.85) plus microphone (b), soft-limited into PCM16.
[[nodiscard]] QByteArray mixPcm16(const QByteArray &a, const QByteArray &b);

} // namespace vexo
