/*
 * Asks the server whether a newer release exists, reads the answer into a release or an error
 * text, and opens the release's page. The repository sends the request and applies the envelope
 * rules; the controller keeps the state that screens watch and allows one request at a time.
 * Callers that arrive during a request wait for checkFinished and receive the same result.
 */
#include "services/core/app_update.h"

#include "app/app_context.h"
#include "common/json_read.h"
#include "common/next_signal.h"
#include "network/http_json.h"
#include "network/http_manager.h"
#include "providers/provider_container.h"

#include <QJsonObject>
#include <QPointer>


namespace vexo {

namespace {

AppUpdateFetch failure(const QString &message)
{
    return {std::nullopt, QStringLiteral("AppUpdateException: ") + message};
}

} // namespace

AppUpdateRelease AppUpdateRelease::fromJson(const json::WireValue &json)
{
    AppUpdateRelease release;
    const json::WireValue has = json::at(json, "hasUpdate");
    if (has.isBool()) {
        // A real boolean is taken as it is; otherwise the text "true" in any case or "1" counts as
        // yes, and anything else, a missing field included, as no.
        release.hasUpdate = has.isTrue();
    } else {
        const QString text = json::trimmedText(has).toLower();
        release.hasUpdate = text == QLatin1String("true") || text == QLatin1String("1");
    }
    // An unknown or missing type keeps the default, optional, so only an explicit "force" makes an
    // update forced.
    if (json::trimmedText(json::at(json, "updateType")).toLower() == QLatin1String("force"))
        release.updateType = AppUpdateType::force;
    release.title = json::trimmedTextOrNone(json::at(json, "title"));
    release.description = json::trimmedTextOrNone(json::at(json, "description"));
    release.downloadUrl = json::trimmedTextOrNone(json::at(json, "downloadUrl"));
    release.backupUrl = json::trimmedTextOrNone(json::at(json, "backupUrl"));
    return release;
}

AppUpdateFetch AppUpdateRepository::readAnswer(const std::optional<json::WireValue> &body)
{
    if (!body || body->isNull())
        return failure(QStringLiteral("Empty response"));
    const json::WireValue code = json::at(*body, "resCode");
    const bool hasCode = !json::isAbsent(code);
    const QString codeText = json::trimmedText(code);
    const QString upper = codeText.toUpper();
    // An answer without a code is a failure even if it carries content.
    const bool success = hasCode && (upper == QLatin1String("OK") || upper == QLatin1String("200") || codeText == QLatin1String("0"));
    if (!success) {
        const QString message = json::textOrEmpty(json::at(*body, "resMessage"));
        if (!message.trimmed().isEmpty())
            return failure(message);
        // Used when the server sent no message of its own: code "500" gives "AppUpdateException:
        // Request failed: 500", and no code gives "UNKNOWN".
        return failure(QStringLiteral("Request failed: ") + (hasCode ? json::textOrEmpty(code) : QStringLiteral("UNKNOWN")));
    }
    const json::WireValue content = json::at(*body, "resContent");
    if (!content.isMap())
        return failure(QStringLiteral("Missing resContent"));
    const AppUpdateRelease release = AppUpdateRelease::fromJson(content);
    // An update with neither a download nor a backup address is reported as a failed check,
    // because there would be no page to open.
    if (release.hasUpdate && !release.hasLaunchUrl())
        return failure(QStringLiteral("Update URL is missing"));
    return {release, {}};
}

QCoro::Task<AppUpdateFetch> AppUpdateRepository::checkForUpdate()
{
    HttpPostArgs args;
    args.data = QJsonObject{{"targetMarket", "official"}};
    const HttpResult result = co_await m_http.post(kVersionCheckPath, std::move(args));
    if (!result.ok())
        co_return AppUpdateFetch{std::nullopt, result.error ? result.error->describe() : QStringLiteral("unknown")};
    // A body that is not JSON still counts as an answer, one without a code.
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    // No body becomes nullopt, which readAnswer reports as "Empty response".
    co_return readAnswer(result.response->hasBody() ? std::optional(envelope.body) : std::nullopt);
}

const Provider<AppUpdateController> appUpdateControllerProvider{
    QStringLiteral("appUpdateControllerProvider"), [](ProviderContainer &container) -> std::shared_ptr<AppUpdateController> {
        AppContext *context = container.context();
        // Without an app context there is no HTTP client to build on, so the provider yields null
        // and its readers must allow for that.
        if (!context)
            return nullptr;
        return std::make_shared<AppUpdateController>(std::make_unique<AppUpdateRepository>(context->http()));
    }};

AppUpdateController::AppUpdateController(AppUpdateRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
}

// The reference binds to the object the unique_ptr holds, so m_ownedRepository must stay declared
// before m_repository: members are initialised in declaration order, not in the order written
// here.
AppUpdateController::AppUpdateController(std::unique_ptr<AppUpdateRepository> repository, QObject *parent)
    : QObject(parent), m_ownedRepository(std::move(repository)), m_repository(*m_ownedRepository)
{
}

void AppUpdateController::setState(AppUpdateState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<AppUpdateCheckResult> AppUpdateController::checkForUpdate()
{
    // The flag stays set through the setState calls below, so a check requested from a
    // stateChanged slot joins this one.
    if (m_inFlight) {
        AppUpdateCheckResult shared = co_await nextSignal(this, &AppUpdateController::checkFinished);
        co_return shared;
    }
    m_inFlight = true;
    // The last known release stays in the state while the new check runs; only the old error is
    // cleared.
    setState({m_state.release, true, std::nullopt});
    const QPointer<AppUpdateController> alive(this);
    const AppUpdateFetch fetch = co_await m_repository.checkForUpdate();
    // A controller that went away with its window while the check was out is not touched again.
    if (!alive)
        co_return AppUpdateCheckResult{AppUpdateCheckOutcome::failed, std::nullopt, fetch.error};
    AppUpdateCheckResult result;
    if (!fetch.release) {
        // A failed check does not withdraw a release found earlier: the state keeps it beside the
        // error, while the returned result carries none.
        setState({m_state.release, false, fetch.error});
        result = {AppUpdateCheckOutcome::failed, std::nullopt, fetch.error};
    } else if (fetch.release->hasUpdate) {
        setState({fetch.release, false, std::nullopt});
        result = {AppUpdateCheckOutcome::updateAvailable, fetch.release, {}};
    } else {
        // The default state drops any earlier release along with the error.
        setState({});
        result = {AppUpdateCheckOutcome::upToDate, std::nullopt, {}};
    }
    // Cleared before the signal, so a slot that asks for another check starts a new request and
    // does not wait for a signal that is already going out.
    m_inFlight = false;
    emit checkFinished(result);
    co_return result;
}

// The backup address is tried only when the first could not be opened, a missing download address
// included.
bool AppUpdateLauncher::open(const ExternalUrlLauncher &launcher, const AppUpdateRelease &release)
{
    if (openExternalUrl(launcher, release.downloadUrl))
        return true;
    return release.backupUrl && openExternalUrl(launcher, release.backupUrl);
}

} // namespace vexo
