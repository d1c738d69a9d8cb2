#pragma once

#include "widgets/base/vexo_dialog.h"

#include <qcoro/qcorotask.h>

namespace vexo {

// The confirmation dialog awaited: true only for the confirm button; false for cancel, close, the
// barrier or a window closed under it. The route takes objectName first, for tests and tools.
QCoro::Task<bool> askVexoConfirmation(QWidget *context, QString objectName, QString title, QString message,
                                      QString confirmLabel, VexoConfirmationOptions options);

} // namespace vexo
