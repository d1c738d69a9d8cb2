#pragma once

#include "providers/provider.h"

namespace vexo {

class DesktopPermissions;
class LocationService;
class UserLocationService;

// Permission status of the window: its consent store and its host's "vexo.desktop/permissions".
extern const Provider<DesktopPermissions> desktopPermissionsProvider;
// The device position from the platform's default Qt Positioning source (none where there is none),
// in the location plug-in, opened when a position is first wanted.
// Built on first use only, so nothing asks for positions before a screen needs one.
extern const Provider<LocationService> locationServiceProvider;
// The user's administrative location for the chat (ensureForChatSession), cached under
// "QuarnUserLocation"; the geocoder comes from the settings file.
extern const Provider<UserLocationService> userLocationServiceProvider;

} // namespace vexo
