#pragma once

#include <QString>

namespace vexo {

// The market the build is made for. The build constant is text; this build's is empty (mainland China).
enum class AppMarket { cn, overseas };

inline const QString kAppMarketBuildConstant = QString();
// A run (or a test) may stand in for the overseas build: the variable's text is taken in place of
// the build constant when it is set.
inline constexpr const char *kAppMarketRunVariable = "VEXO_APP_MARKET";

// The build constant, or the run's choice.
[[nodiscard]] QString appMarketConstant();
// Trimmed and lower-cased: "overseas" gives overseas, everything else cn.
[[nodiscard]] AppMarket resolveAppMarket(const QString &buildConstant = appMarketConstant());

} // namespace vexo
