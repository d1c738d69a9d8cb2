#pragma once

#include "platform/engine/method_channel.h"

namespace vexo::host {

inline constexpr const char *kDesktopProtocolChannel = "vexo.desktop/protocol";

// The host-to-app channel for custom URLs handed over by later instances. The host only sends.
class DesktopProtocolChannel
{
public:
    explicit DesktopProtocolChannel(engine::BinaryMessenger &messenger);

    // Sends "urlOpened" with the URL as a bare string; no reply awaited, nothing kept.
    // An empty URL sends nothing.
    void sendProtocolUrlToApp(const QString &url);

private:
    engine::MethodChannel m_channel;
};

// The URL of an open-URL hand-over payload: UTF-16LE text whose last unit (the NUL) is dropped;
// an odd trailing byte is ignored. Empty below 2 bytes.
[[nodiscard]] QString urlFromHandoverPayload(const QByteArray &payload);
// The payload for a URL: its UTF-16LE text and a terminating NUL.
[[nodiscard]] QByteArray handoverPayloadFromUrl(const QString &url);
// The URL without its query and fragment, for log lines.
[[nodiscard]] QString urlForLog(const QString &url);

} // namespace vexo::host
