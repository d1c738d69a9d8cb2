#pragma once

#include <functional>

class QWidget;

namespace vexo {

class VexoDialogRoute;

// The notice that a picked audio file is already being imported. onClosed gets true when the user
// chose to pick another file; the close control, cancel and any other way out give false.
VexoDialogRoute *showMeetingRecordingUploadDuplicateDialog(QWidget *context, std::function<void(bool)> onClosed);

} // namespace vexo
