#pragma once

#include <functional>

class QWidget;

namespace vexo {

class VexoDialogRoute;

// The notice that the cloud has no room for another import: a title, the close control and one
// confirm button, each of which only closes it. onClosed runs once it has gone, however it closed.
VexoDialogRoute *showMeetingRecordingUploadCloudFullDialog(QWidget *context, std::function<void()> onClosed = {});

} // namespace vexo
