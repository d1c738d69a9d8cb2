#pragma once

#include <QString>

namespace vexo {

// The whole-text e-mail check of the settings screens (data export, invoices): no blanks, one at
// sign, a dot after it with a character on each side. Blanks are every Unicode space, so a
// full-width space typed by an input method does not pass as part of an address.
[[nodiscard]] bool isSettingsEmail(const QString &text);

} // namespace vexo
