/*
 * Reads a silent push from either of two JSON forms and answers what the event is about. Both
 * fromJson overloads run the same readEvent template, so the field rules stay equal for CBOR maps
 * and wire values. Only a missing kind rejects the event; other unusable fields are left empty.
 * The meeting check then combines the kind, the message item and the parsed landing page.
 */
#include "services/push/silent_push_event.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QCborMap>
#include "services/push/push_landing_target.h"

namespace vexo {

namespace {

std::optional<QString> nonBlankString(const auto &json, const char *key)
{
    const auto value = json.value(QLatin1String(key));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    // Trimming serves only the blank test; the text is returned with its spaces.
    return value.toString();
}

QString stringOrNumberText(const auto &json, const char *key)
{
    const auto value = json.value(QLatin1String(key));
    if (value.isString())
        return value.toString().trimmed();
    // Ids past 2^53 and fractions keep their digits (through double they were rounded).
    if (json::isNumber(value))
        return json::textForm(value);
    // Other types, such as a bool or an object, read as empty text, which for "kind" rejects the
    // whole event.
    return {};
}

std::optional<SilentPushEvent> readEvent(const auto &json)
{
    SilentPushEvent event;
    event.kind = stringOrNumberText(json, "kind");
    if (event.kind.isEmpty())
        return std::nullopt;
    event.messageId = stringOrNumberText(json, "messageId");
    event.action = stringOrNumberText(json, "action");
    // Params that are no map become an empty object, so readers of the event need no type check.
    event.params = json::cborValue(json.value(QLatin1String("params"))).toMap().toJsonObject();
    event.landingPage = nonBlankString(json, "landingPage");
    if (const auto item = json.value(QLatin1String("item")); item.isMap())
        event.item = MessageCenterItem::fromJson(json::objectOrEmpty(item));
    return event;
}

} // namespace

std::optional<SilentPushEvent> SilentPushEvent::fromJson(const QCborMap &json)
{
    return readEvent(json);
}

std::optional<SilentPushEvent> SilentPushEvent::fromJson(const json::WireValue &json)
{
    return readEvent(json);
}

std::optional<QString> SilentPushEvent::effectiveLandingPage() const
{
    // The event's own page wins over the one in its item.
    if (landingPage)
        return landingPage;
    if (item)
        return item->landingPage;
    return std::nullopt;
}

bool isMeetingRelatedSilentPush(const SilentPushEvent &event)
{
    if (event.kind == QLatin1String("meeting"))
        return true;
    // Only a "message" is examined further; another kind is not meeting-related even if its
    // landing page names a meeting.
    if (event.kind != QLatin1String("message"))
        return false;
    if (event.item && event.item->isMeeting())
        return true;
    const auto landing = event.effectiveLandingPage();
    if (!landing)
        return false;
    const auto target = PushLandingTarget::parse(*landing);
    // "meeting:abc" yields a meeting id and counts; "subscription:upgrade" parses too but carries
    // none.
    return target && target->meetingId.has_value();
}

bool isMeetingSilentPipelineCompleted(const QString &pipelineStatus, std::optional<int> summaryStatus)
{
    // Either sign is enough: a summary status of 1 counts whatever the text says, and " Completed
    // " counts without a summary status.
    return summaryStatus == 1 || pipelineStatus.trimmed().compare(QLatin1String("completed"), Qt::CaseInsensitive) == 0;
}

} // namespace vexo
