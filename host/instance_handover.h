#pragma once

#include <QString>

namespace vexo::host {

// A later start: finds the running main window and hands over activate and, when url is not
// empty, the URL. False when no window takes messages (nothing is sent). Blocking.
bool activateExistingInstance(const QString &url);

} // namespace vexo::host
