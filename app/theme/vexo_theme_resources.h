#pragma once

namespace vexo {

// Registers the theme's resource bundle (style packages, icons). The bundle sits in a static
// library, so nothing else would pull its initialiser into the link. Safe to call repeatedly.
void ensureVexoThemeResources();

} // namespace vexo
