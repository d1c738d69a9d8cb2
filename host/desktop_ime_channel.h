#pragma once

#include "platform/engine/method_channel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vexo::host {

inline constexpr const char *kDesktopImeChannel = "vexo.desktop/ime";

// "vexo.desktop/ime": switches the input method on and off for one engine's view. Starts off.
class DesktopImeChannel
{
public:
    DesktopImeChannel(engine::BinaryMessenger &messenger, QWidget *view);

    // False only without a view. Repeating the last state changes nothing.
    bool setImeEnabled(bool enabled);

private:
    void handle(const engine::MethodCall &call, const engine::MethodResultPtr &result);

    engine::MethodChannel m_channel;
    QPointer<QWidget> m_view;
    bool m_hadView;
    std::optional<bool> m_state;
};

} // namespace vexo::host
