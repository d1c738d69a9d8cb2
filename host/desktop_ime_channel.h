#pragma once

#include "platform/engine/method_channel.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace vexo::host {

inline constexpr const char *kDesktopImeChannel = "vexo.desktop/ime";

// "vexo.desktop/ime": switches the input method on and off for one engine's view. Starts off.
// Qt asks the focused widget, not the view, whether it takes input-method text, and text fields
// say yes on their own; so while off, every widget inside the view answers no.
class DesktopImeChannel
{
public:
    DesktopImeChannel(engine::BinaryMessenger &messenger, QWidget *view);
    ~DesktopImeChannel();

    // False only without a view. Repeating the last state changes nothing.
    bool setImeEnabled(bool enabled);

private:
    class QueryGate;

    void handle(const engine::MethodCall &call, const engine::MethodResultPtr &result);

    engine::MethodChannel m_channel;
    std::unique_ptr<QueryGate> m_gate;
    QPointer<QWidget> m_view;
    bool m_hadView;
    std::optional<bool> m_state;
};

} // namespace vexo::host
