/*
 * Adapts a Qt Positioning source to the PositionSource interface: its signals become calls to the
 * stored events, and its state is read out as plain fixes and flags. create picks the Qt source
 * and returns null when there is none. The constructor and the other methods use the source
 * unchecked, so it must not be null.
 */
#include "platform/location/qt_position_source.h"

#include <QGeoPositionInfo>

#include <utility>

namespace vexo::location {

namespace {

// isValid() needs both a timestamp and a valid coordinate; without them the result is empty, not a
// fix at 0, 0.
std::optional<PositionFix> fixOf(const QGeoPositionInfo &info)
{
    if (!info.isValid())
        return std::nullopt;
    return PositionFix{info.coordinate().latitude(), info.coordinate().longitude()};
}

} // namespace

QtPositionSource::QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source) : m_source(std::move(source))
{
    m_source->setParent(nullptr); // owned here, not by a Qt parent
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    // The events read m_events when they come, so setEvents may follow; they die with the source.
    QObject::connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, m_source.get(),
                     [this](const QGeoPositionInfo &info) {
                         // Either callback may be unset, and calling an empty std::function would
                         // throw.
                         if (m_events.position)
                             m_events.position(fixOf(info));
                     });
    QObject::connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, m_source.get(),
                     [this](QGeoPositionInfoSource::Error error) {
                         if (m_events.error)
                             m_events.error(static_cast<int>(error));
                     });
}

QtPositionSource::~QtPositionSource() = default;

std::unique_ptr<QtPositionSource> QtPositionSource::create(const QString &name, const QVariantMap &parameters)
{
    std::unique_ptr<QGeoPositionInfoSource> source(
        name.isEmpty() ? QGeoPositionInfoSource::createDefaultSource(parameters, nullptr)
                       : QGeoPositionInfoSource::createSource(name, parameters, nullptr));
    if (!source)
        return nullptr;
    return std::make_unique<QtPositionSource>(std::move(source));
}

// Replaces both callbacks together; the connections made in the constructor pick up the new ones
// at the next signal.
void QtPositionSource::setEvents(Events events)
{
    m_events = std::move(events);
}

std::optional<PositionFix> QtPositionSource::lastKnownPosition() const
{
    return fixOf(m_source->lastKnownPosition());
}

bool QtPositionSource::accessRefused() const
{
    // Reads the error the source last recorded; it does not ask the system for permission.
    return m_source->error() == QGeoPositionInfoSource::AccessError;
}

bool QtPositionSource::canPosition() const
{
    return m_source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

void QtPositionSource::requestUpdate(int timeoutMs)
{
    // The outcome comes through the connected signals: a position through positionUpdated, a
    // time-out through errorOccurred.
    m_source->requestUpdate(timeoutMs);
}

// An interval of 0 sets no pace, where 1000 would ask for about one position a second. It is set
// first so that it holds from the start.
void QtPositionSource::startUpdates()
{
    // Low accuracy is all the chat needs; positions come as the source has them.
    m_source->setUpdateInterval(0);
    m_source->startUpdates();
}

void QtPositionSource::stopUpdates()
{
    m_source->stopUpdates();
}

} // namespace vexo::location
