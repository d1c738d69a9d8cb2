/*
 * Receives URLs from the host's protocol channel and re-emits those that are callbacks of this app
 * as a Qt signal. The bridge is found or created through of(), and ensureBound must run before
 * channel calls reach it. A call then passes from the channel handler through argumentText to
 * handleUrlOpened, which filters it and queues urlOpened.
 */
#include "services/core/desktop_protocol_bridge.h"

#include "app/app_context.h"
#include "common/standard_value_text.h"
#include "services/core/desktop_custom_protocol.h"
#include "platform/engine/method_channel.h"

#include <QDebug>
#include <QMetaObject>

namespace vexo {

namespace {

// Any argument becomes text; none is the empty text.
QString argumentText(const engine::StandardValue &value)
{
    // Checked first so that a missing argument becomes empty text, which handleUrlOpened ignores,
    // rather than a debug rendering.
    if (value.isNull())
        return {};
    if (std::optional<QString> text = standardValueText(value))
        return *std::move(text);
    if (const QByteArray *bytes = value.asBytes())
        return QString::fromUtf8(*bytes);
    return value.debugText();
}

} // namespace

DesktopProtocolBridge::DesktopProtocolBridge(engine::BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), m_messenger(messenger)
{
}

// Defined here because the unique_ptr needs the complete MethodChannel type, which the header only
// forward-declares.
DesktopProtocolBridge::~DesktopProtocolBridge() = default;

DesktopProtocolBridge &DesktopProtocolBridge::of(AppContext &context)
{
    if (auto *existing = context.findChild<DesktopProtocolBridge *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new DesktopProtocolBridge(context.messenger(), &context); // owned by the context
}

void DesktopProtocolBridge::ensureBound()
{
    if (m_bound)
        return;
    // Set before the messenger test, so isBound() is true even without a channel and later calls
    // do not retry.
    m_bound = true;
    if (!m_messenger)
        return;
    m_channel = std::make_unique<engine::MethodChannel>(*m_messenger, kChannel);
    m_channel->setMethodCallHandler([this](const engine::MethodCall &call, engine::MethodResultPtr result) {
        handleUrlOpened(call.method, argumentText(call.arguments));
        result->success();
    });
}

void DesktopProtocolBridge::handleUrlOpened(const QString &method, const QString &argument)
{
    if (method != QLatin1String("urlOpened"))
        return;
    const QString text = argument.trimmed();
    if (text.isEmpty())
        return;
    const QUrl url(text, QUrl::TolerantMode);
    if (!isAppCallbackUrl(url)) {
        // The URL itself stays out of the log: it may carry sign-in tokens.
        qInfo("[DesktopProtocol] ignored a URL that is no callback of this app");
        return;
    }
    // Listeners hear it after the host's call has been answered.
    QMetaObject::invokeMethod(this, [this, url] { emit urlOpened(url); }, Qt::QueuedConnection);
}

} // namespace vexo
