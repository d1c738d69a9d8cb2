#pragma once

#include "i18n/interface_locale.h"

#include <Qt>

namespace vexo {

// The direction a window lays out in for its interface locale: right to left for the languages
// written that way (Arabic among the supported ones), left to right for every other.
[[nodiscard]] Qt::LayoutDirection layoutDirectionOf(const InterfaceLocale &locale);

} // namespace vexo
