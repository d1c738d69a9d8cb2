#pragma once

#include <QString>

namespace vexo {

// The market the build is made for. The build constant is text; this build's is empty (mainland China).
enum class AppMarket { cn, overseas };

inline const QString kAppMarketBuildConstant = QString();

// Trimmed and lower-cased: "overseas" gives overseas, everything else cn.
[[nodiscard]] AppMarket resolveAppMarket(const QString &buildConstant = kAppMarketBuildConstant);

} // namespace vexo
