#pragma once

#include <QtGlobal>

#include <exception>

namespace vexo {

// Runs a caller's callback so that nothing it throws reaches the event loop; a throw is logged
// under `tag` (for example "[VexoToast]").
template<typename F> void runGuarded(const char *tag, const char *what, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        qWarning("%s %s threw: %s", tag, what, e.what());
    } catch (...) {
        qWarning("%s %s threw", tag, what);
    }
}

} // namespace vexo
