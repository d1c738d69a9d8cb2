#pragma once

// libdbus starts a private daemon of its own ("autolaunch") when a program connects to the
// session bus and no address is known; that daemon outlives the program. The host settles the
// address before anything connects, so a start without a session bus stays without one.

#include <QByteArray>
#include <QString>

namespace vexo::os {

struct SessionBusAddress
{
    // What the address variable holds when there is no bus: an address type libdbus refuses,
    // so a connection fails at once instead of autolaunching.
    static inline const QByteArray kDisabled = QByteArrayLiteral("disabled:");

    // The address to use given the current DBUS_SESSION_BUS_ADDRESS and the runtime folder: a
    // set address stays; otherwise the runtime folder's "bus" socket when one exists; otherwise
    // kDisabled.
    [[nodiscard]] static QByteArray settledFor(const QByteArray &current, const QString &runtimeFolder);
    // Writes settledFor(the environment) into DBUS_SESSION_BUS_ADDRESS. Call before any thread or
    // connection exists (it changes the process environment).
    static void settle();
    // True when the environment names a session bus (set and not kDisabled).
    [[nodiscard]] static bool available();
};

} // namespace vexo::os
