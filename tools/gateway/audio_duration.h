#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace vexo::gateway {

// The playing length of a stored recording (WAV, MP3, M4A and whatever else the container
// library reads), as the server learns it when it takes an imported file in; none when the bytes
// hold no audio stream it can read.
[[nodiscard]] std::optional<qint64> audioDurationMs(const QByteArray &bytes);

} // namespace vexo::gateway
