#pragma once

#include "providers/provider.h"

namespace vexo {

class MeetingAudioUploadController;

// The main window's audio-import controller while a user is signed in; rebuilt for every user.
// A registered meeting refreshes the first page of the recordings list, the cloud figures and
// the settings' cloud storage holders; the stored imports resume just after it is built.
extern const Provider<MeetingAudioUploadController> meetingAudioUploadControllerProvider;

} // namespace vexo
