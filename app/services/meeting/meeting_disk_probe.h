#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

enum class MeetingLocalStorageAlert { none, warning, exhausted, unknown };

inline constexpr int kDiskProbeTimeoutMs = 3000;

// The free bytes of the volume that holds the folder, read with QStorageInfo on a worker thread so
// that a stalled volume cannot freeze the window; none when they cannot be read or the answer takes
// longer than timeoutMs. Never starts a process and never throws. Call it on the UI thread.
QCoro::Task<std::optional<qint64>> probeFreeDiskBytes(QString folderPath, int timeoutMs = kDiskProbeTimeoutMs);

// None above 57,600,000 free bytes, a warning above 1,920,000, exhausted at or below; unknown
// without a figure.
[[nodiscard]] MeetingLocalStorageAlert meetingLocalStorageAlert(const std::optional<qint64> &freeBytes);

} // namespace vexo
