#pragma once

#include "services/chat/composer_attachments.h"

namespace vexo {

// Gets a picked image ready for the model: jpg, jpeg, png and svg stay as they are (size measured
// again); other images are decoded and written as a JPEG copy under folder. Fails when the image
// cannot be decoded or written. Safe on any thread (the composer converts on a worker thread).
[[nodiscard]] ChatImagePreparer chatImagePreparer(const QString &folder);

} // namespace vexo
