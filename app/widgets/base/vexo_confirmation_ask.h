#pragma once

#include "widgets/base/vexo_dialog.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

// The confirmation dialog awaited: true only for the confirm button; false for cancel, close, the
// barrier or a window closed under it. The route takes objectName first, for tests and tools.
// texts words it in its window's language, and again when the window switches language.
QCoro::Task<bool> askVexoConfirmation(QWidget *context, QString objectName,
                                      std::function<VexoConfirmationTexts(const S &)> texts,
                                      VexoConfirmationOptions options);

} // namespace vexo
