/*
 * Lets windows call methods on each other over the window manager's byte messages. A call is
 * encoded and sent with a reply callback from replyTo(); on the receiving side binaryHandler()
 * decodes it, runs the registered handler and sends its result back. The controller addresses one
 * window by id on a fixed channel, while VexoDesktopWindowChannel sends to the other windows on a
 * channel of its own name.
 */
#include "services/core/vexo_desktop_window_controller.h"

namespace vexo {

namespace {

// Adapts a method handler to the window manager's byte-level handler.
engine::BinaryMessageHandler binaryHandler(engine::MethodCallHandler handler)
{
    // An empty handler stays empty instead of being wrapped, since a wrapper would look set and
    // then fail when it called it.
    if (!handler)
        return {};
    return [handler = std::move(handler)](const QByteArray &message, engine::BinaryReply reply) {
        // The result is shared, so a handler can keep it and answer after this call has returned.
        auto result = std::make_shared<engine::MethodResult>(std::move(reply));
        const auto call = engine::decodeMethodCall(message);
        if (!call) {
            result->error(QStringLiteral("bad_message"), QStringLiteral("not a method call"));
            return;
        }
        // Only a std::exception thrown before the handler returns becomes an error reply; work the
        // handler continues later is outside this block.
        try {
            handler(*call, result);
        } catch (const std::exception &e) {
            result->error(QStringLiteral("internal_error"), QString::fromUtf8(e.what()));
        }
    };
}

engine::BinaryReply replyTo(const QString &channel, engine::MethodResponse response)
{
    // The channel name and response are captured by value because the reply may arrive after the
    // sending call has ended.
    return [channel, response = std::move(response)](const QByteArray &reply, bool notImplemented) {
        engine::deliverMethodReply(channel, reply, notImplemented, response);
    };
}

} // namespace

std::optional<VexoDesktopWindowController> VexoDesktopWindowController::create(engine::WindowManager &windows,
                                                                               const QString &arguments)
{
    const qint64 id = windows.createWindow(arguments);
    // A negative id is the window manager's sign of failure, so no controller is made for it.
    if (id < 0)
        return std::nullopt;
    return VexoDesktopWindowController(windows, id);
}

VexoDesktopWindowController VexoDesktopWindowController::fromCurrentEngine(engine::WindowManager &windows)
{
    return {windows, windows.currentWindowId()};
}

QList<VexoDesktopWindowController> VexoDesktopWindowController::getAll(engine::WindowManager &windows)
{
    QList<VexoDesktopWindowController> all;
    for (const qint64 id : windows.windowIds())
        all.append(VexoDesktopWindowController(windows, id));
    return all;
}

QString VexoDesktopWindowController::arguments() const
{
    return m_windows->windowArguments(m_windowId);
}

bool VexoDesktopWindowController::show()
{
    return m_windows->show(m_windowId);
}

void VexoDesktopWindowController::invokeMethod(const QString &method, const engine::StandardValue &arguments,
                                               engine::MethodResponse response)
{
    // This must be the channel setWindowMethodHandler() registers on, or the target window's
    // handler would not receive the call.
    m_windows->sendToWindow(m_windowId, kControllerChannel, engine::encodeMethodCall({method, arguments}),
                            replyTo(kControllerChannel, std::move(response)));
}

void VexoDesktopWindowController::setWindowMethodHandler(engine::WindowManager &windows,
                                                         engine::MethodCallHandler handler)
{
    windows.setWindowMessageHandler(kControllerChannel, binaryHandler(std::move(handler)));
}

void VexoDesktopWindowChannel::setMethodCallHandler(engine::MethodCallHandler handler)
{
    m_windows->setWindowMessageHandler(m_name, binaryHandler(std::move(handler)));
}

void VexoDesktopWindowChannel::invokeMethod(const QString &method, const engine::StandardValue &arguments,
                                            engine::MethodResponse response)
{
    m_windows->sendToOtherWindows(m_name, engine::encodeMethodCall({method, arguments}),
                                  replyTo(m_name, std::move(response)));
}

} // namespace vexo
