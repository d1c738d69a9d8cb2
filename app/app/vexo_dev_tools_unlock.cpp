/*
 * Turns the developer tools on once and announces it.
 */
#include "app/vexo_dev_tools_unlock.h"

#include <QDebug>

namespace vexo {

void VexoDevToolsUnlock::unlock()
{
    if (m_unlocked)
        return;
    // Set before the signal, so slots already read true.
    m_unlocked = true;
    emit changed(true);
    qInfo("[DevTools] unlocked via about-panel version gesture");
}

} // namespace vexo
