/*
 * Wraps the host's two push channels: method calls ask for the channel URI or diagnostics, and an
 * event stream brings tokens, registration errors and notifications. invoke() turns one
 * callback-style call into an awaitable Answer that the public coroutines interpret. A token may
 * arrive by reply or by event; both store it in m_token and emit deviceTokenChanged only when it
 * differs. nextTokenEvent() builds on that signal to bridge the case where the host replies first
 * and delivers the URI later. Coroutines that touch members after a wait check a QPointer first,
 * since the object may be destroyed meanwhile.
 */
#include "services/push/windows_wns_push_strategy.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"

#include <QPointer>
#include <QTimer>

namespace vexo {

namespace {

// Converts recursively, so nested lists and maps become QVariantList and QVariantMap. A null or
// otherwise unlisted value gives an invalid QVariant.
QVariant toVariant(const engine::StandardValue &value)
{
    if (const bool *b = value.asBool())
        return *b;
    if (const std::int32_t *i = value.asInt32())
        return *i;
    if (const std::int64_t *l = value.asInt64())
        return qint64(*l);
    if (const double *d = value.asDouble())
        return *d;
    if (const QString *s = value.asString())
        return *s;
    if (const QByteArray *bytes = value.asBytes())
        return *bytes;
    if (const engine::ValueList *list = value.asList()) {
        QVariantList out;
        for (const engine::StandardValue &item : *list)
            out.append(toVariant(item));
        return out;
    }
    if (const engine::ValueMap *map = value.asMap()) {
        QVariantMap out;
        // QVariantMap needs text keys, so other keys go through their text form: the integer key 7
        // becomes "7". Keys that end up with the same text overwrite each other.
        for (const auto &[key, item] : *map)
            out.insert(key.asString() ? *key.asString() : toVariant(key).toString(), toVariant(item));
        return out;
    }
    return {};
}

// Gives an empty string alike for a non-map event, an absent key and a value that is not text, so
// callers need only one emptiness check.
QString mapText(const engine::StandardValue &event, const char *key)
{
    const engine::ValueMap *map = event.asMap();
    if (!map)
        return {};
    const auto it = map->find(engine::StandardValue(key));
    return it != map->end() && it->second.asString() ? *it->second.asString() : QString();
}

} // namespace

WindowsWnsPushStrategy::WindowsWnsPushStrategy(engine::BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), m_messenger(messenger)
{
}

WindowsWnsPushStrategy::~WindowsWnsPushStrategy()
{
    if (m_events)
        m_events->cancel();
}

// Can be called before every request: the first call with a messenger subscribes, and later ones
// return because m_events is set.
void WindowsWnsPushStrategy::ensureListening()
{
    if (m_events || !m_messenger)
        return;
    m_events = std::make_unique<engine::EventChannel>(*m_messenger, kEventChannel);
    QPointer<WindowsWnsPushStrategy> self(this);
    m_events->listen({}, engine::StreamListener{[self](const engine::StandardValue &event) {
                                                    if (self)
                                                        self->onEvent(event);
                                                },
                                                [](const engine::MethodError &error) {
                                                    qWarning().noquote() << "[WnsPush] event error" << error.code;
                                                }});
}

std::optional<QString> WindowsWnsPushStrategy::notificationPayload(const QVariantMap &event)
{
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("notification"))
        return std::nullopt;
    const QVariant payload = event.value(QStringLiteral("userInfo")).toMap().value(QStringLiteral("payload"));
    // The type is checked because QVariant would turn a number into text. An empty text payload is
    // still returned as a value, not as none.
    if (payload.typeId() != QMetaType::QString)
        return std::nullopt;
    return payload.toString();
}

void WindowsWnsPushStrategy::onEvent(const engine::StandardValue &event)
{
    const QString type = mapText(event, "type");
    if (type == QLatin1String("deviceToken")) {
        const QString token = mapText(event, "token").trimmed();
        // Hosts may repeat a token; an unchanged one emits nothing, so listeners do not bind it
        // again.
        if (token.isEmpty() || token == m_token)
            return;
        // Stored before the signal, so a slot that reads currentToken() sees the new value.
        m_token = token;
        emit deviceTokenChanged(token);
    } else if (type == QLatin1String("registerError")) {
        qWarning().noquote() << "[WnsPush] register error:" << mapText(event, "message");
    } else if (type == QLatin1String("notification")) {
        emit notificationReceived(toVariant(event).toMap());
    }
}

// Resolves to exactly one of three outcomes: a value, a coded error, or missing set when there is
// no messenger or no handler for the method. The method name is taken by value because the
// coroutine may outlive the caller's string.
QCoro::Task<WindowsWnsPushStrategy::Answer> WindowsWnsPushStrategy::invoke(QString method)
{
    if (!m_messenger)
        co_return Answer{.missing = true};
    // Shared with the reply callbacks, so a reply can still write its result whatever has happened
    // to this coroutine's frame.
    auto done = std::make_shared<OneShotSignal>();
    auto answer = std::make_shared<Answer>();
    // The channel object only sends; it may go before the answer arrives.
    engine::MethodChannel channel(*m_messenger, kMethodChannel);
    engine::MethodResponse response;
    response.onSuccess = [done, answer](const engine::StandardValue &value) {
        answer->value = value;
        done->fire();
    };
    response.onError = [done, answer](const engine::MethodError &error) {
        answer->errorCode = error.code;
        answer->errorMessage = error.message;
        done->fire();
    };
    response.onNotImplemented = [done, answer] {
        answer->missing = true;
        done->fire();
    };
    channel.invokeMethod(method, {}, std::move(response));
    // A reply delivered inside invokeMethod has already fired the signal; waiting for it then
    // would wait for an emission that has passed.
    if (!done->done())
        co_await nextSignal(done.get(), &OneShotSignal::fired);
    co_return *answer;
}

QCoro::Task<std::optional<QString>> WindowsWnsPushStrategy::getDeviceToken()
{
    ensureListening();
    if (!m_token.trimmed().isEmpty())
        co_return m_token.trimmed();
    QPointer<WindowsWnsPushStrategy> alive(this);
    // The current URI is asked for first, and a new channel is requested only if that reply holds
    // no text. A missing channel or a coded error ends the search at once, with neither the second
    // request nor the wait for an event.
    for (const char *method : {"getWnsChannelUri", "requestChannel"}) {
        QCoro::Task<Answer> asking = invoke(QString::fromLatin1(method));
        const Answer answer = co_await asking;
        if (!alive)
            co_return std::nullopt;
        if (answer.missing) {
            qWarning("[WnsPush] no push channel on this machine");
            co_return std::nullopt;
        }
        if (!answer.errorCode.isEmpty()) {
            qWarning().noquote() << "[WnsPush]" << answer.errorCode << answer.errorMessage;
            co_return std::nullopt;
        }
        const QString token = answer.value && answer.value->asString() ? answer.value->asString()->trimmed() : QString();
        if (!token.isEmpty()) {
            // A deviceToken event may have stored this same token during the wait; comparing again
            // avoids a second signal.
            if (token != m_token) {
                m_token = token;
                emit deviceTokenChanged(token);
            }
            co_return token;
        }
    }
    // The host answered without a URI: its deviceToken event may still come.
    QCoro::Task<std::optional<QString>> waiting = nextTokenEvent();
    std::optional<QString> token = co_await waiting;
    if (!alive)
        co_return std::nullopt;
    co_return token;
}

// Races the next deviceTokenChanged against a timer; whichever comes first fires the shared
// signal.
QCoro::Task<std::optional<QString>> WindowsWnsPushStrategy::nextTokenEvent()
{
    QPointer<WindowsWnsPushStrategy> alive(this);
    auto arrived = std::make_shared<OneShotSignal>();
    auto token = std::make_shared<std::optional<QString>>();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, arrived.get(), [arrived] { arrived->fire(); });
    QObject::connect(this, &WindowsWnsPushStrategy::deviceTokenChanged, arrived.get(),
                     [arrived, token](const QString &fresh) {
                         // The first token wins. One that comes after the timeout is ignored, so
                         // the result stays none.
                         if (!arrived->done())
                             *token = fresh;
                         arrived->fire();
                     });
    // Started after both connections are in place, so neither outcome can be missed.
    limit.start(kTokenWaitMs);
    co_await nextSignal(arrived.get(), &OneShotSignal::fired);
    // If the strategy is destroyed during the wait, no token signal can come any more; the timer
    // ends the wait after at most 30 s.
    if (!alive)
        co_return std::nullopt;
    co_return *token;
}

// Unlike getDeviceToken(), skips the cached token and the current URI and goes straight to
// requestChannel. It also hands errors back to the caller instead of reducing them to none.
QCoro::Task<WindowsWnsPushStrategy::ChannelRequest> WindowsWnsPushStrategy::requestChannelForTest()
{
    ensureListening();
    QPointer<WindowsWnsPushStrategy> alive(this);
    QCoro::Task<Answer> asking = invoke(QStringLiteral("requestChannel"));
    const Answer answer = co_await asking;
    if (!alive)
        co_return ChannelRequest{};
    if (answer.missing) {
        const QString failure = QStringLiteral("MissingPluginException（非 Windows 或未注册通道）");
        qWarning().noquote() << "[WnsPush] requestChannel failed:" << failure;
        co_return ChannelRequest{.failure = failure};
    }
    if (!answer.errorCode.isEmpty()) {
        qWarning().noquote() << "[WnsPush] requestChannel failed:" << answer.errorCode << answer.errorMessage;
        co_return ChannelRequest{.errorCode = answer.errorCode, .errorMessage = answer.errorMessage};
    }
    const QString token = answer.value && answer.value->asString() ? answer.value->asString()->trimmed() : QString();
    if (!token.isEmpty()) {
        // A new token binds through the signed-in user's binding, which listens for the change.
        if (token != m_token) {
            m_token = token;
            emit deviceTokenChanged(token);
        }
        co_return ChannelRequest{.uri = token};
    }
    QCoro::Task<std::optional<QString>> waiting = nextTokenEvent();
    // No lifetime check is needed after this wait: nothing below touches a member, and
    // nextTokenEvent() answers none when the object is gone.
    const std::optional<QString> fresh = co_await waiting;
    co_return ChannelRequest{.uri = fresh};
}

QCoro::Task<QVariantMap> WindowsWnsPushStrategy::fetchDiagnostics()
{
    QCoro::Task<Answer> asking = invoke(QStringLiteral("getWnsDiagnostics"));
    const Answer answer = co_await asking;
    if (answer.missing)
        co_return QVariantMap{{QStringLiteral("error"),
                               QStringLiteral("MissingPluginException（非 Windows 或未注册通道）")}};
    // Code and message are joined, so code "E1" with message "denied" reads "E1: denied".
    if (!answer.errorCode.isEmpty())
        co_return QVariantMap{{QStringLiteral("error"), answer.errorCode + QStringLiteral(": ") + answer.errorMessage}};
    // A reply that is not a map gives an empty map, which callers can tell from a failure by the
    // absent "error" key.
    if (!answer.value || !answer.value->isMap())
        co_return QVariantMap{};
    co_return toVariant(*answer.value).toMap();
}

} // namespace vexo
