/*
 * Hands the app its push channel address and its notifications, through a method channel for calls
 * and an event channel for news. Calls that need an address share one request to the source: they
 * wait in a list until the source answers or the timer runs out, and settle then answers them all.
 * What the source reports is posted to this object's event queue before it changes any state.
 * Address and last error are kept and replayed to a new listener, while notifications that find no
 * listener are held in a bounded queue.
 */
#include "host/desktop_push_channel.h"

#include <QDebug>

namespace vexo::host {

namespace {

using engine::StandardValue;
using engine::ValueMap;

const QString kNotReady = QStringLiteral("wns_not_ready");
const QString kCreateChannel = QStringLiteral("wns_create_channel");

ValueMap stateEvent(const char *type, const char *key, const QString &text)
{
    return ValueMap{{StandardValue("type"), StandardValue(QString::fromLatin1(type))},
                    {StandardValue(key), StandardValue(text)}};
}

} // namespace

DesktopPushChannel::DesktopPushChannel(engine::BinaryMessenger &messenger, std::shared_ptr<PushChannelSource> source,
                                       int requestTimeoutMs)
    : m_methods(messenger, QString::fromLatin1(kPushMethodChannel)),
      m_events(messenger, QString::fromLatin1(kPushEventChannel)),
      m_source(std::move(source))
{
    if (m_source) {
        // The source may keep these callbacks longer than this object lives, so they hold a
        // guarded pointer and do nothing once it is null.
        QPointer<DesktopPushChannel> self(this);
        m_source->setReceiver({[self](QByteArray payload) {
                                   if (self)
                                       self->pushReceived(std::move(payload));
                               },
                               [self](QString failure) {
                                   if (self)
                                       self->reportError(std::move(failure));
                               },
                               [self] {
                                   if (self)
                                       self->channelLost();
                               }});
    }
    m_requestTimer.setSingleShot(true);
    m_requestTimer.setInterval(requestTimeoutMs);
    // A source that never answers must not leave the app's calls waiting for ever.
    connect(&m_requestTimer, &QTimer::timeout, this, [this] {
        settle(m_requestGeneration, false, QStringLiteral("CreateChannelAsync failed: the channel request timed out"));
    });
    m_methods.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResultPtr result) { handleCall(call, std::move(result)); });
    m_events.setStreamHandler(engine::StreamHandler{
        [this](const StandardValue &, engine::EventSinkPtr sink) -> std::optional<engine::MethodError> {
            m_sink = std::move(sink);
            // A listener that comes late gets the current state first and then what was held. A
            // known address hides an error reported since, as only one of the two is replayed.
            if (!m_channelUri.isEmpty())
                send(stateEvent("deviceToken", "token", m_channelUri));
            else if (!m_lastError.isEmpty())
                send(stateEvent("registerError", "message", m_lastError));
            // The sink is tested on each turn because sending may lead the app to cancel; the rest
            // then stays held for the next listener.
            while (!m_held.empty() && m_sink) {
                ValueMap event = std::move(m_held.front());
                m_held.pop_front();
                send(event);
            }
            return std::nullopt;
        },
        [this](const StandardValue &) -> std::optional<engine::MethodError> {
            m_sink.reset();
            return std::nullopt;
        }});
}

DesktopPushChannel::~DesktopPushChannel()
{
    // Detached first, so the source has no callbacks left into an object that is being destroyed.
    if (m_source)
        m_source->setReceiver({});
    // Calls still waiting hear that no channel will come.
    const std::vector<engine::MethodResultPtr> waiting = std::exchange(m_waiting, {});
    for (const engine::MethodResultPtr &result : waiting)
        result->error(kCreateChannel, QStringLiteral("push channel closed"), StandardValue(false));
}

void DesktopPushChannel::handleCall(const engine::MethodCall &call, engine::MethodResultPtr result)
{
    const QString &method = call.method;
    if (method == QLatin1String("getWnsDiagnostics")) {
        result->success(diagnostics());
    } else if (method == QLatin1String("getWnsChannelUri") || method == QLatin1String("getDeviceToken")) {
        if (!m_channelUri.isEmpty())
            result->success(StandardValue(m_channelUri));
        else
            requestChannel(std::move(result));
    } else if (method == QLatin1String("requestChannel") || method == QLatin1String("registerForRemoteNotifications")) {
        // A fresh request drops the known address first, so a getWnsChannelUri call made meanwhile
        // waits for the new one. A call made during a running request joins it and leaves the
        // address alone.
        if (!requestInFlight())
            m_channelUri.clear();
        requestChannel(std::move(result));
    } else {
        result->notImplemented();
    }
}

// The result may be null, as when the channel was lost and no call is waiting. Example: three
// calls arrive in a row; the first starts the request, the other two only join m_waiting, and one
// outcome answers all three.
void DesktopPushChannel::requestChannel(engine::MethodResultPtr result)
{
    if (!m_source) {
        const QString text = QStringLiteral("push source not available");
        m_lastError = text;
        send(stateEvent("registerError", "message", text));
        if (result)
            result->error(kNotReady, text, StandardValue(false));
        return;
    }
    if (result)
        m_waiting.push_back(std::move(result));
    if (requestInFlight())
        return;
    const quint64 generation = ++m_requestSerial;
    m_requestGeneration = generation;
    m_requestTimer.start();
    QPointer<DesktopPushChannel> self(this);
    // The source may answer on any thread, or at once: the outcome is always posted.
    const auto post = [self, generation](bool created, QString text) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, created, text] {
                if (self)
                    self->settle(generation, created, text);
            },
            Qt::QueuedConnection);
    };
    // Whichever callback fires, settle runs later from the event queue, so a source that answers
    // inside this call cannot settle the request before it returns.
    m_source->requestChannel([post](QString uri) { post(true, std::move(uri)); },
                             [post](QString failure) { post(false, std::move(failure)); });
}

void DesktopPushChannel::settle(quint64 generation, bool created, const QString &text)
{
    // Zero means no request is open. Example: request 4 times out and request 5 starts; a late
    // answer to 4 does not match 5 and is ignored, and so is a second answer to 5 once the first
    // has reset the number.
    if (generation == 0 || generation != m_requestGeneration)
        return;
    m_requestGeneration = 0;
    m_requestTimer.stop();
    // The list is emptied and the request closed before anyone is answered, so a reply that leads
    // to a new request starts a separate one and is not answered with this outcome.
    const std::vector<engine::MethodResultPtr> waiting = std::exchange(m_waiting, {});
    if (created) {
        m_channelUri = text;
        m_lastError.clear();
        send(stateEvent("deviceToken", "token", text));
        for (const engine::MethodResultPtr &result : waiting)
            result->success(StandardValue(text));
        return;
    }
    m_lastError = text;
    qWarning().noquote() << "[WnsPush]" << text;
    send(stateEvent("registerError", "message", text));
    for (const engine::MethodResultPtr &result : waiting)
        result->error(kCreateChannel, text, StandardValue(false));
}

// Token and error events that find no listener are dropped, since they can be replayed from state;
// a notification is kept nowhere else and so is held.
void DesktopPushChannel::deliverNotification(ValueMap event)
{
    QPointer<DesktopPushChannel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, event = std::move(event)] {
            if (!self)
                return;
            if (self->m_sink) {
                self->send(event);
                return;
            }
            // Over the limit the oldest goes first, so the newest kHeldNotifications remain.
            self->m_held.push_back(event);
            while (self->m_held.size() > std::size_t(kHeldNotifications))
                self->m_held.pop_front();
        },
        Qt::QueuedConnection);
}

void DesktopPushChannel::pushReceived(QByteArray payload)
{
    QPointer<DesktopPushChannel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, payload = std::move(payload)] {
            if (!self)
                return;
            // The toast callback gets the raw bytes and runs whether or not the app listens for
            // events.
            if (self->m_toast)
                self->m_toast(payload);
            ValueMap userInfo;
            userInfo[StandardValue("payload")] = StandardValue(QString::fromUtf8(payload));
            ValueMap event;
            event[StandardValue("type")] = StandardValue("notification");
            event[StandardValue("userInfo")] = StandardValue(std::move(userInfo));
            event[StandardValue("source")] = StandardValue("pushReceived");
            self->deliverNotification(std::move(event));
        },
        Qt::QueuedConnection);
}

void DesktopPushChannel::reportError(QString failure)
{
    QPointer<DesktopPushChannel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, failure = std::move(failure)] {
            if (!self)
                return;
            // The address and the waiting calls are left untouched: such a report neither ends a
            // running request nor voids a known address.
            self->m_lastError = failure;
            qWarning().noquote() << "[WnsPush]" << failure;
            self->send(stateEvent("registerError", "message", failure));
        },
        Qt::QueuedConnection);
}

void DesktopPushChannel::channelLost()
{
    QPointer<DesktopPushChannel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // A lost address must not be given out again. If a request is already running, its
            // outcome serves here too and no second one starts.
            if (!self->requestInFlight())
                self->m_channelUri.clear();
            // Nobody waits for this request: its outcome goes out as an event only.
            self->requestChannel(nullptr);
        },
        Qt::QueuedConnection);
}

void DesktopPushChannel::send(const ValueMap &event)
{
    if (m_sink && m_sink->active())
        m_sink->success(StandardValue(event));
}

StandardValue DesktopPushChannel::diagnostics() const
{
    const auto text = [](const QString &value) { return StandardValue(value); };
    // Only runtimeReady, requestInFlight, channelUri and lastError reflect live state; the other
    // entries are fixed. runtimeReady says no more than that a source was given.
    return StandardValue(ValueMap{
        {StandardValue("azureAppId"), text({})},
        {StandardValue("aumidCompileTime"), text(QStringLiteral("Vexo.Desktop.Domestic"))},
        {StandardValue("aumidProcess"), text({})},
        {StandardValue("packageFamilyName"), text({})},
        {StandardValue("packageFullName"), text({})},
        {StandardValue("hasPackageIdentity"), StandardValue(false)},
        {StandardValue("packaging"), text(QStringLiteral("unpackaged_exe"))},
        {StandardValue("runtimeReady"), StandardValue(m_source != nullptr)},
        {StandardValue("requestInFlight"), StandardValue(requestInFlight())},
        {StandardValue("channelUri"), text(m_channelUri)},
        {StandardValue("lastError"), text(m_lastError)},
        {StandardValue("createChannelApi"), text(QStringLiteral("PushNotificationManager.CreateChannelAsync(azureAppId)"))},
        {StandardValue("wasdkReleaseMajorMinor"), text(QStringLiteral("0x00010006"))},
        {StandardValue("wasdkVersionTag"), text({})},
        {StandardValue("microsoftSees"),
         text(QStringLiteral("CreateChannelAsync AppId + process AUMID (unpackaged). No Store PFN; Runtime Bootstrap required."))},
    });
}

} // namespace vexo::host
