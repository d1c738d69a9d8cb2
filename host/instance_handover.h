#pragma once

#include "platform/os/local_handover.h"

#include <QString>

namespace vexo::host {

// A later start: finds the running main window and hands over activate and, when url is not
// empty, the URL. Blocking, at most os::kHandoverWaitLimit.
os::HandoverResult activateExistingInstance(const QString &url);

} // namespace vexo::host
