#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace vexo {

// Asks whether to finish granting a connector's permissions: a compact confirmation the barrier
// does not close. True only for "continue"; false for "later", the close button or a window gone.
QCoro::Task<bool> showConnectorIncompletePermissionsDialog(QWidget *context);

} // namespace vexo
