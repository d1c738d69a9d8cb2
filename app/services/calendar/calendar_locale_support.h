#pragma once

#include <QString>

namespace vexo {

// True when the tag resolves to a supported interface locale whose language is Chinese (zh-CN,
// zh-HK); lunar labels are offered only there.
[[nodiscard]] bool calendarLocaleTagSupportsLunarDisplay(const QString &tag);

} // namespace vexo
