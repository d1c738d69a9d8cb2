#pragma once

#include "services/media/file_preview_service.h"

class QWidget;

namespace vexo {

// The screen side of a file preview shown from `screen`: it counts as shown while the widget
// lives and is visible; the progress is a modal spinner over its window; Markdown opens in the
// app's own full-window page; other files go to the desktop's default application; toasts are the
// window's. Texts are the window's own.
[[nodiscard]] FilePreviewScreen desktopFilePreviewScreen(QWidget *screen);

} // namespace vexo
