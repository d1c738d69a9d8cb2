#pragma once

#include "pages/translation/face_to_face_translation_page.h"

namespace vexo {

class AppContext;

// What the window's face-to-face page runs on: the window's gateway, session and socket set-up, the
// window's RTC bridge over its engine channels, its clock and its microphone permission.
[[nodiscard]] FaceToFaceTranslationDeps faceToFaceTranslationDeps(AppContext &context);

} // namespace vexo
