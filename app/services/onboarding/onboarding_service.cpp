/*
 * Talks to the onboarding endpoints and converts between their JSON and plain structs. Each
 * request is a coroutine that awaits the HTTP answer, checks its envelope and reports failure
 * through the return value. The fromJson functions read leniently: missing lists become empty and
 * unusable entries are dropped, so one bad entry does not spoil the rest. Both extraction calls
 * share extract and differ only in the body they send.
 */
#include "services/onboarding/onboarding_service.h"

#include "network/http_json.h"
#include "services/settings/settings_service.h"

#include <QJsonArray>

namespace vexo {

ProfileOnboardingContext ProfileOnboardingContext::fromJson(const QJsonObject &content)
{
    ProfileOnboardingContext context;
    const QJsonValue completed = content.value(QStringLiteral("completed"));
    // A number 1 or a text "true" counts as not completed.
    context.completed = completed.isBool() && completed.toBool();
    // A missing or non-array value reads as an empty array, so the loop simply does not run.
    for (const QJsonValue &item : content.value(QStringLiteral("industries")).toArray()) {
        OnboardingIndustry industry;
        if (item.isObject()) {
            const QJsonObject object = item.toObject();
            industry.code = jsonValueText(object.value(QStringLiteral("code"))).trimmed();
            industry.name = jsonValueText(object.value(QStringLiteral("name"))).trimmed();
        } else {
            // An entry may also be a bare code, such as "it" in place of an object with a code and
            // a name; its name then stays empty.
            industry.code = jsonValueText(item).trimmed();
        }
        // The code is what identifies an industry, so an entry without one is dropped even if it
        // has a name.
        if (!industry.code.isEmpty())
            context.industries.append(industry);
    }
    return context;
}

OnboardingExtraction OnboardingExtraction::fromJson(const QJsonObject &content)
{
    OnboardingExtraction extraction;
    for (const QJsonValue &item : content.value(QStringLiteral("fields")).toArray()) {
        // An entry that is not an object reads as an empty one, and the check on key and value
        // below then drops it.
        const QJsonObject object = item.toObject();
        OnboardingExtractedField field{jsonValueText(object.value(QStringLiteral("key"))).trimmed(),
                                       jsonValueText(object.value(QStringLiteral("value"))).trimmed()};
        if (!field.key.isEmpty() && !field.value.isEmpty())
            extraction.fields.append(std::move(field));
    }
    for (const QJsonValue &item : content.value(QStringLiteral("questions")).toArray()) {
        const QString question = jsonValueText(item).trimmed();
        if (!question.isEmpty())
            extraction.questions.append(question);
    }
    return extraction;
}

QJsonObject OnboardingProfile::toJson() const
{
    QJsonObject fields;
    for (const auto &[key, value] : details) {
        const QString trimmed = value.trimmed();
        // Blank details are left out of the object. If a key comes twice, the later non-blank
        // value replaces the earlier one.
        if (!trimmed.isEmpty())
            fields.insert(key, trimmed);
    }
    return QJsonObject{{QStringLiteral("industry"), industry},
                       {QStringLiteral("company"), company.trimmed()},
                       {QStringLiteral("fields"), fields}};
}

OnboardingService::OnboardingService(HttpManager &http)
    : m_http(http)
{
}

QCoro::Task<OnboardingContextAnswer> OnboardingService::fetchContext()
{
    const HttpResult answer = co_await HttpJson::get(m_http, kContextPath, {});
    // Besides a good envelope this call wants status 200; anything else gives ok = false with no
    // context.
    if (!SettingsService::envelopeOk(answer) || answer.response->statusCode != 200)
        co_return OnboardingContextAnswer{};
    const std::optional<QJsonObject> content = SettingsService::contentOf(answer);
    // An answer without content is still a success: ok is true and the context is none.
    co_return OnboardingContextAnswer{true, content ? std::optional(ProfileOnboardingContext::fromJson(*content))
                                                    : std::nullopt};
}

QCoro::Task<bool> OnboardingService::saveProfile(OnboardingProfile profile)
{
    HttpJson::PostArgs args;
    args.data = QJsonValue(profile.toJson());
    const HttpResult answer = co_await HttpJson::post(m_http, kProfilePath, std::move(args));
    // The content of the answer is not read; false covers each way the envelope check can fail.
    co_return SettingsService::envelopeOk(answer);
}

QCoro::Task<bool> OnboardingService::complete()
{
    HttpJson::PostArgs args;
    // The call carries no values, but an empty object is still posted as its data.
    args.data = QJsonValue(QJsonObject{});
    const HttpResult answer = co_await HttpJson::post(m_http, kCompletePath, std::move(args));
    co_return SettingsService::envelopeOk(answer);
}

QCoro::Task<std::optional<OnboardingExtraction>> OnboardingService::extract(QJsonObject body)
{
    HttpJson::PostArgs args;
    args.data = QJsonValue(std::move(body));
    const HttpResult answer = co_await HttpJson::post(m_http, kExtractPath, std::move(args));
    if (!SettingsService::envelopeOk(answer))
        co_return std::nullopt;
    const std::optional<QJsonObject> content = SettingsService::contentOf(answer);
    // Accepted without content means nothing was extracted, which callers can tell from the none
    // of a failed request.
    co_return content ? OnboardingExtraction::fromJson(*content) : OnboardingExtraction{};
}

QCoro::Task<std::optional<OnboardingExtraction>> OnboardingService::extractFromText(QString text)
{
    // The body is built here and passed by value, so the coroutine owns it across its suspension.
    QCoro::Task<std::optional<OnboardingExtraction>> extracting =
        extract(QJsonObject{{QStringLiteral("text"), text.trimmed()}});
    co_return co_await std::move(extracting);
}

QCoro::Task<std::optional<OnboardingExtraction>> OnboardingService::extractFromAudio(QString audioUrl)
{
    QCoro::Task<std::optional<OnboardingExtraction>> extracting =
        extract(QJsonObject{{QStringLiteral("audioUrl"), audioUrl}});
    co_return co_await std::move(extracting);
}

} // namespace vexo
