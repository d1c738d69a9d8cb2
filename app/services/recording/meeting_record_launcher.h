#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class AppContext;

// The one way for the main window's screens to start a recording: opens the recording window
// (or brings the open one to the front) after the caller has asked for recording consent.
// True when a recording window was opened or focused; with waitUntilClosed the answer comes
// when that window has gone (at most 12 hours).
QCoro::Task<bool> openMeetingRecordWindow(AppContext &context, std::optional<QString> scheduleId = {},
                                          std::optional<QString> scheduleTitle = {}, bool waitUntilClosed = false);

} // namespace vexo
