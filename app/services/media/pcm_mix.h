#pragma once

#include <QByteArray>

namespace vexo {

// System audio (a, attenuated to 0.85) plus microphone (b), soft-limited into PCM16.
[[nodiscard]] QByteArray mixPcm16(const QByteArray &a, const QByteArray &b);

// pcm16FromUnitInRange of each of count samples, each within [-1, 1], written as PCM16 to out.
void pcm16FromUnitsInRange(const double *units, qsizetype count, char *out);

} // namespace vexo
