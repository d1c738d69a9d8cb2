#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vexo::location {

// A position in WGS-84 degrees.
struct PositionFix
{
    double latitude = 0;
    double longitude = 0;
};

// The device's positioning, as the location service uses it. The backend on Qt Positioning lives in
// the location plug-in (engine_plugins/location), opened when a position is first wanted. UI thread.
class PositionSource
{
public:
    struct Events
    {
        // A new position; none when the source reported one without a valid coordinate.
        std::function<void(std::optional<PositionFix>)> position;
        // A failure (a time-out of a single request included), with the backend's error number.
        std::function<void(int error)> error;
    };

    virtual ~PositionSource() = default;
    // Events arrive on the UI thread, possibly from within the call that asked for them.
    virtual void setEvents(Events events) = 0;
    [[nodiscard]] virtual std::optional<PositionFix> lastKnownPosition() const = 0;
    // Whether the system refused this application the position.
    [[nodiscard]] virtual bool accessRefused() const = 0;
    // Whether any positioning method is available (the system's location service is on).
    [[nodiscard]] virtual bool canPosition() const = 0;
    // One position within timeoutMs, else an error.
    virtual void requestUpdate(int timeoutMs) = 0;
    // Positions as the source has them, at low accuracy, until stopUpdates().
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;
};

inline constexpr char kLocationLibrary[] = "libvexo_location_plugin.so";
// The plug-in's entry: the named Qt Positioning source with its parameters (an empty name: the
// platform's default one), or null where there is none. The caller owns it.
inline constexpr char kCreatePositionSourceEntry[] = "vexo_location_create_source";
using CreatePositionSource = PositionSource *(*)(const QString &name, const QVariantMap &parameters);

} // namespace vexo::location
