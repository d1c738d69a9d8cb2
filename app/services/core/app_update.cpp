#include "services/core/app_update.h"

#include "app/app_context.h"
#include "common/json_text_form.h"
#include "network/http_manager.h"
#include "providers/provider_container.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <qcoro/qcorosignal.h>

namespace vexo {

namespace {

// Null and absent read as empty rather than "null".
QString releaseValueText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return json::textForm(value);
}

std::optional<QString> releaseText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QString text = releaseValueText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

AppUpdateFetch failure(const QString &message)
{
    return {std::nullopt, QStringLiteral("AppUpdateException: ") + message};
}

} // namespace

AppUpdateRelease AppUpdateRelease::fromJson(const QJsonObject &json)
{
    AppUpdateRelease release;
    const QJsonValue has = json.value(QStringLiteral("hasUpdate"));
    if (has.isBool()) {
        release.hasUpdate = has.toBool();
    } else {
        const QString text = releaseValueText(has).trimmed().toLower();
        release.hasUpdate = text == QLatin1String("true") || text == QLatin1String("1");
    }
    if (releaseValueText(json.value(QStringLiteral("updateType"))).trimmed().toLower() == QLatin1String("force"))
        release.updateType = AppUpdateType::force;
    release.title = releaseText(json, "title");
    release.description = releaseText(json, "description");
    release.downloadUrl = releaseText(json, "downloadUrl");
    release.backupUrl = releaseText(json, "backupUrl");
    return release;
}

AppUpdateFetch AppUpdateRepository::readAnswer(const std::optional<QJsonValue> &body)
{
    if (!body || body->isNull() || body->isUndefined())
        return failure(QStringLiteral("Empty response"));
    const QJsonObject json = body->toObject();
    const QJsonValue code = json.value(QStringLiteral("resCode"));
    const bool hasCode = !code.isUndefined() && !code.isNull();
    const QString codeText = releaseValueText(code).trimmed();
    const QString upper = codeText.toUpper();
    const bool success = hasCode && (upper == QLatin1String("OK") || upper == QLatin1String("200") || codeText == QLatin1String("0"));
    if (!success) {
        const QString message = releaseValueText(json.value(QStringLiteral("resMessage")));
        if (!message.trimmed().isEmpty())
            return failure(message);
        return failure(QStringLiteral("Request failed: ") + (hasCode ? releaseValueText(code) : QStringLiteral("UNKNOWN")));
    }
    const QJsonValue content = json.value(QStringLiteral("resContent"));
    if (!content.isObject())
        return failure(QStringLiteral("Missing resContent"));
    const AppUpdateRelease release = AppUpdateRelease::fromJson(content.toObject());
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
    co_return readAnswer(result.response->decoded());
}

const Provider<AppUpdateController> appUpdateControllerProvider{
    QStringLiteral("appUpdateControllerProvider"), [](ProviderContainer &container) -> std::shared_ptr<AppUpdateController> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        return std::make_shared<AppUpdateController>(std::make_unique<AppUpdateRepository>(context->http()));
    }};

AppUpdateController::AppUpdateController(AppUpdateRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
}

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
    if (m_inFlight) {
        AppUpdateCheckResult shared = co_await qCoro(this, &AppUpdateController::checkFinished);
        co_return shared;
    }
    m_inFlight = true;
    setState({m_state.release, true, std::nullopt});
    const AppUpdateFetch fetch = co_await m_repository.checkForUpdate();
    AppUpdateCheckResult result;
    if (!fetch.release) {
        setState({m_state.release, false, fetch.error});
        result = {AppUpdateCheckOutcome::failed, std::nullopt, fetch.error};
    } else if (fetch.release->hasUpdate) {
        setState({fetch.release, false, std::nullopt});
        result = {AppUpdateCheckOutcome::updateAvailable, fetch.release, {}};
    } else {
        setState({});
        result = {AppUpdateCheckOutcome::upToDate, std::nullopt, {}};
    }
    m_inFlight = false;
    emit checkFinished(result);
    co_return result;
}

bool AppUpdateLauncher::open(const ExternalUrlLauncher &launcher, const AppUpdateRelease &release)
{
    if (openExternalUrl(launcher, release.downloadUrl))
        return true;
    return release.backupUrl && openExternalUrl(launcher, release.backupUrl);
}

} // namespace vexo
