#pragma once

#include <QLocale>
#include <QString>

namespace vexo {

// Lunar dates show only in a Chinese interface.
[[nodiscard]] bool calendarLocaleSupportsLunarDisplay(const QLocale &locale);
// The tag ("zh-CN", "zh_HK", "en-US", ...) resolved to the interface locale it selects first.
[[nodiscard]] bool calendarLocaleTagSupportsLunarDisplay(const QString &tag);

} // namespace vexo
