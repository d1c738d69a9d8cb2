// The location plug-in: the device position on Qt Positioning, whose own plug-ins reach the system
// bus; the app opens it when a position is first wanted.

#include "platform/location/qt_position_source.h"

extern "C" Q_DECL_EXPORT vexo::location::PositionSource *vexo_location_create_source(const QString &name,
                                                                                   const QVariantMap &parameters)
{
    return vexo::location::QtPositionSource::create(name, parameters).release();
}
