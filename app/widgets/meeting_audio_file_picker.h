#pragma once

#include "services/upload/meeting_audio_upload_controller.h"

#include <memory>

class QWidget;

namespace vexo {

class PreferenceStore;

// The import's picker over the shared file dialog: one mp3, wav or m4a file, or none when the
// dialog was closed. The dialog never blocks the window.
[[nodiscard]] MeetingAudioUploadController::Picker meetingAudioFilePicker(QWidget *parent,
                                                                          std::shared_ptr<PreferenceStore> prefs);

} // namespace vexo
