#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vexo {

// The device's time-zone name for "x-user-timezone": resolved once per window engine.
class TimezoneService
{
public:
    // The zone id source; none or a throwing source falls back to the platform's zone name.
    using ZoneIdSource = std::function<std::optional<QString>()>;

    explicit TimezoneService(ZoneIdSource source = {});

    void init();
    // The cached zone, else the current local zone's name (not cached).
    [[nodiscard]] QString current() const;

    // The system's IANA id of the local zone; none when it has none.
    [[nodiscard]] static std::optional<QString> systemZoneId();
    [[nodiscard]] static QString platformZoneName();

private:
    ZoneIdSource m_source;
    QString m_cached;
};

} // namespace vexo
