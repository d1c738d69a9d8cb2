#pragma once

#include "platform/location/position_source.h"

#include <QGeoPositionInfoSource>

#include <memory>

namespace vexo::location {

// A position source on Qt Positioning (one of its plug-ins, or a replayed NMEA log).
class QtPositionSource : public PositionSource
{
public:
    explicit QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source);
    ~QtPositionSource() override;

    // The named source (empty: the platform's default one), or null where there is none.
    [[nodiscard]] static std::unique_ptr<QtPositionSource> create(const QString &name, const QVariantMap &parameters);

    void setEvents(Events events) override;
    [[nodiscard]] std::optional<PositionFix> lastKnownPosition() const override;
    [[nodiscard]] bool accessRefused() const override;
    [[nodiscard]] bool canPosition() const override;
    void requestUpdate(int timeoutMs) override;
    void startUpdates() override;
    void stopUpdates() override;

private:
    std::unique_ptr<QGeoPositionInfoSource> m_source;
    Events m_events;
};

} // namespace vexo::location
