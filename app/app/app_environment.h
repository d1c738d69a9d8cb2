#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vexo {

// The four server environments, in the order every lookup tries them.
enum class AppEnvironment { pro, canal, pre, dev };

inline constexpr std::array<AppEnvironment, 4> kAppEnvironments{AppEnvironment::pro, AppEnvironment::canal,
                                                                AppEnvironment::pre, AppEnvironment::dev};

// The stored text: "pro", "canal", "pre", "dev".
[[nodiscard]] QString appEnvironmentName(AppEnvironment environment);
// The environment whose name equals the text exactly; none otherwise.
[[nodiscard]] std::optional<AppEnvironment> appEnvironmentFromName(const QString &name);
// The first environment (pro, canal, pre, dev) whose name equals the text; dev when none does.
[[nodiscard]] AppEnvironment appEnvironmentOrDev(const QString &name);

// The two lines the environment pickers show.
[[nodiscard]] QString appEnvironmentLabel(AppEnvironment environment);
[[nodiscard]] QString appEnvironmentSecondLine(AppEnvironment environment);

// The product name shown inside texts.
inline const QString brandDisplayName = QStringLiteral("Vexo");

} // namespace vexo
