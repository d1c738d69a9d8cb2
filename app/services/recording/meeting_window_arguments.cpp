/*
 * Converts between a window's argument text and its fields. Parsing and building share one rule,
 * that an empty string counts as absent, so text written by toArguments reads back to the same
 * fields.
 */
#include "services/recording/meeting_window_arguments.h"

#include <nlohmann/json.hpp>

namespace vexo {
namespace {

// Turns an empty string into none.
std::optional<QString> present(std::optional<QString> value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

// A string, or none for missing and null; anything else is unreadable.
bool readOptional(const nlohmann::ordered_json &object, const char *key, std::optional<QString> &out)
{
    // A false return makes the caller drop the whole text, not just this key.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = present(QString::fromStdString(it->get<std::string>()));
    return true;
}

} // namespace

MeetingWindowArguments MeetingWindowArguments::meetingRecord(std::optional<QString> scheduleId,
                                                             std::optional<QString> scheduleTitle)
{
    MeetingWindowArguments arguments;
    arguments.isMeetingRecord = true;
    arguments.scheduleId = present(std::move(scheduleId));
    arguments.scheduleTitle = present(std::move(scheduleTitle));
    return arguments;
}

MeetingWindowArguments MeetingWindowArguments::fromArguments(const QString &raw)
{
    if (raw.isEmpty())
        return {};
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // check catches.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(raw.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return {};
    std::optional<QString> businessId;
    // A missing businessId becomes an empty string here and fails the comparison like a wrong one.
    if (!readOptional(json, "businessId", businessId) || businessId.value_or(QString()) != kBusinessId)
        return {};
    MeetingWindowArguments arguments;
    arguments.isMeetingRecord = true;
    // One key of the wrong type, such as a numeric scheduleId, discards the fields already read
    // and yields the main window.
    if (!readOptional(json, "conversationId", arguments.conversationId)
        || !readOptional(json, "scheduleId", arguments.scheduleId)
        || !readOptional(json, "scheduleTitle", arguments.scheduleTitle))
        return {};
    return arguments;
}

QString MeetingWindowArguments::toArguments() const
{
    if (!isMeetingRecord)
        return {};
    // The ordered JSON type keeps keys in insertion order, which puts businessId first.
    nlohmann::ordered_json json;
    json["businessId"] = kBusinessId.toStdString();
    if (const auto v = present(conversationId))
        json["conversationId"] = v->toStdString();
    if (const auto v = present(scheduleId))
        json["scheduleId"] = v->toStdString();
    if (const auto v = present(scheduleTitle))
        json["scheduleTitle"] = v->toStdString();
    return QString::fromStdString(json.dump());
}

} // namespace vexo
