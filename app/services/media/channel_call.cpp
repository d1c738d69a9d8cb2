/*
 * Calls platform channel methods as awaitable tasks and turns channel values into PCM bytes. The
 * three possible replies, a value, an error or no implementation, all resolve one Completion,
 * whose first outcome wins. Failures come back as an AudioError in the result.
 */
#include "services/media/channel_call.h"

namespace vexo {

namespace {

QString kindName(engine::StandardValue::Kind kind)
{
    using Kind = engine::StandardValue::Kind;
    switch (kind) {
    case Kind::Null:
        return QStringLiteral("Null");
    case Kind::Bool:
        return QStringLiteral("bool");
    // Both integer widths share one name, so error text does not depend on how a number was
    // encoded.
    case Kind::Int32:
    case Kind::Int64:
        return QStringLiteral("int");
    case Kind::Double:
        return QStringLiteral("double");
    case Kind::String:
        return QStringLiteral("String");
    case Kind::Bytes:
        return QStringLiteral("Uint8List");
    case Kind::List:
        return QStringLiteral("List<dynamic>");
    case Kind::Map:
        return QStringLiteral("Map<dynamic, dynamic>");
    }
    return QStringLiteral("Object");
}

} // namespace

AudioError missingPluginError(const QString &method, const QString &channel)
{
    return AudioError::missingPlugin(QStringLiteral("No implementation found for method ") + method
                                     + QStringLiteral(" on channel ") + channel);
}

AudioTask<engine::StandardValue> invokeChannelMethod(engine::MethodChannel &channel, const QString &method,
                                                 const engine::StandardValue &arguments)
{
    // A call whose messenger went away is never answered and its reply is dropped; the last
    // copy of this answers "missing plug-in", queued, so nothing waits on it forever.
    struct Pending
    {
        Completion<engine::StandardValue> outcome;
        AudioError missing;
        ~Pending()
        {
            if (outcome.isDone())
                return;
            // Captures copies, because this object's members are gone by the time the queued call
            // runs.
            detail::postToEventLoop([outcome = outcome, missing = missing] { outcome.resolve(missing); });
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->missing = missingPluginError(method, channel.name());
    // The task holds the Completion but not Pending. Once this function returns, only the reply
    // handlers keep Pending alive, so dropping them unanswered triggers its destructor.
    AudioTask<engine::StandardValue> answer = pending->outcome.task();
    channel.invokeMethod(method, arguments,
                         {[pending](const engine::StandardValue &value) { pending->outcome.resolve(value); },
                          [pending](const engine::MethodError &error) {
                              pending->outcome.resolve(AudioError::platform(error.code, error.message));
                          },
                          [pending] { pending->outcome.resolve(pending->missing); }});
    return answer;
}

// Null counts as empty audio, not an error. Any kind other than null, bytes or a list gives a
// state error made of the prefix and the kind's name.
Result<QByteArray> coercePcmValue(const engine::StandardValue &value, const QString &prefix)
{
    if (value.isNull())
        return QByteArray();
    if (const auto *bytes = value.asBytes())
        return *bytes;
    if (const auto *list = value.asList()) {
        QByteArray out;
        out.reserve(qsizetype(list->size()));
        for (const auto &item : *list) {
            // Keeps the low eight bits, so 255 and -1 both give byte 0xff and 256 gives 0. One
            // non-integer element rejects the whole list, and the error names the list's kind.
            if (const auto *v = item.asInt32())
                out.append(char(*v & 0xff));
            else if (const auto *w = item.asInt64())
                out.append(char(*w & 0xff));
            else
                return AudioError::state(prefix + kindName(value.kind()));
        }
        return out;
    }
    return AudioError::state(prefix + kindName(value.kind()));
}

} // namespace vexo
