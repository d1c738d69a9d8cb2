#pragma once

#include "pages/translation/face_to_face_translation_page.h"

namespace vexo {

class AppContext;

// What the window's face-to-face page runs on: the window's gateway, session and socket set-up, the
// process's RTC bridge (hosted by the first window with engine channels), its clock and its
// microphone permission.
[[nodiscard]] FaceToFaceTranslationDeps faceToFaceTranslationDeps(AppContext &context);

} // namespace vexo
