#pragma once

// Constants of this build of the host.

#include <QPoint>
#include <QSize>

namespace vexo::host {

inline constexpr const char *kUrlScheme = "revidarozu";
// The overseas market's own scheme, taken when the run chooses that market (the variable the app
// reads for it).
inline constexpr const char *kOverseasUrlScheme = "zezovirivaze";
inline constexpr const char *kMarketRunVariable = "VEXO_APP_MARKET";
inline constexpr const char *kBuildFlavour = "Domestic";
inline constexpr const char *kMainWindowTitle = "Vexo CN";
inline constexpr const char *kRunningWindowTitle = "Vexo";
inline constexpr QPoint kMainWindowOrigin{10, 10};
inline constexpr QSize kMainWindowSize{1280, 720};
// The executable path buffer of the scheme registration, in UTF-16 units.
inline constexpr int kExecutablePathBuffer = 260;

// Hand-over message kinds.
inline constexpr quint32 kHandoverOpenUrl = 1;
inline constexpr quint32 kHandoverActivate = 2;

} // namespace vexo::host
