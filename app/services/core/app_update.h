#pragma once

#include "common/wire_tree.h"
#include "providers/provider.h"
#include "utils/external_url.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class HttpManager;

enum class AppUpdateType { optional, force };

struct AppUpdateRelease
{
    bool hasUpdate = false;
    AppUpdateType updateType = AppUpdateType::optional;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> downloadUrl;
    std::optional<QString> backupUrl;

    [[nodiscard]] static AppUpdateRelease fromJson(const json::WireValue &json);
    [[nodiscard]] bool hasLaunchUrl() const { return downloadUrl || backupUrl; }
    [[nodiscard]] bool isForced() const { return hasUpdate && updateType == AppUpdateType::force; }
};

// A release, or the reason the check failed ("AppUpdateException: ..." texts or the client's error).
struct AppUpdateFetch
{
    std::optional<AppUpdateRelease> release;
    QString error;
};

class AppUpdateRepository
{
public:
    static inline const QString kVersionCheckPath = QStringLiteral("/quarnasst-management/api/v0/app/version/check");

    explicit AppUpdateRepository(HttpManager &http) : m_http(http) {}
    QCoro::Task<AppUpdateFetch> checkForUpdate();
    // The envelope rules on an answer's body (none when there was no body; undefined when it was not JSON).
    [[nodiscard]] static AppUpdateFetch readAnswer(const std::optional<json::WireValue> &body);

private:
    HttpManager &m_http;
};

enum class AppUpdateCheckOutcome { upToDate, updateAvailable, failed };

struct AppUpdateCheckResult
{
    AppUpdateCheckOutcome outcome = AppUpdateCheckOutcome::failed;
    std::optional<AppUpdateRelease> release;
    QString error;
};

struct AppUpdateState
{
    std::optional<AppUpdateRelease> release;
    bool checking = false;
    std::optional<QString> lastError;
};

// The update state every screen watches; concurrent checks share the one in flight.
class AppUpdateController : public QObject
{
    Q_OBJECT

public:
    explicit AppUpdateController(AppUpdateRepository &repository, QObject *parent = nullptr);
    // Owns its repository (the window's own, over its HTTP client).
    explicit AppUpdateController(std::unique_ptr<AppUpdateRepository> repository, QObject *parent = nullptr);

    [[nodiscard]] const AppUpdateState &state() const { return m_state; }
    QCoro::Task<AppUpdateCheckResult> checkForUpdate();

signals:
    void stateChanged();
    void checkFinished(const vexo::AppUpdateCheckResult &result);

private:
    void setState(AppUpdateState state);

    std::unique_ptr<AppUpdateRepository> m_ownedRepository;
    AppUpdateRepository &m_repository;
    AppUpdateState m_state;
    bool m_inFlight = false;
};

// The window's update state, over its own HTTP client; lives as long as the root state container.
extern const Provider<AppUpdateController> appUpdateControllerProvider;

// Opens the download page, then the backup page; true when one was handed to the desktop.
class AppUpdateLauncher
{
public:
    static bool open(const ExternalUrlLauncher &launcher, const AppUpdateRelease &release);
};

} // namespace vexo
