#pragma once

namespace vexo {

// The web engine needs a GL context shared across the application, which Qt makes before the
// application object only when asked to. The host does not ask, so that start-up does not load the
// GL stack for a screen that never shows a web page; the first page of each plug-in makes the
// context instead, before the engine's first profile. It dies with the application object.
void ensureGlobalShareContext();

} // namespace vexo
