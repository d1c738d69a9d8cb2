#pragma once

#include "network/http_types.h"
#include "providers/provider.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class AppContext;
class HttpManager;

// Whether the server lets the account be deleted now, and through which channel a still-active
// subscription was bought.
struct AccountDeleteCheckResult
{
    bool allowed = true;
    std::optional<QString> sourceChannel;

    // From the check's content object: only an explicit false of the first present flag refuses.
    [[nodiscard]] static AccountDeleteCheckResult fromJson(const QJsonObject &content);
};

// The optional fields of a profile change; only the given ones travel.
struct ProfilePatch
{
    std::optional<QString> avatar;
    std::optional<QString> birthday;
    std::optional<QString> gender;
    std::optional<QString> nickname;
};

// The answer of a model choice: the new settings' content, or the server's message.
struct ModelSettingUpdate
{
    std::optional<QJsonObject> content;
    QString errorMessage;
};

// REST client of the signed-in user's own settings. Stateless; no call throws: every failure comes
// back as none or false. A read counts only with HTTP 200, an OK envelope (code trimmed and
// upper-cased) and an object content; a plain update looks at the envelope alone.
class SettingsService
{
public:
    static inline const QString kProfilePath = QStringLiteral("/quarnasst-management/api/user/info");
    static inline const QString kMeHomePath = QStringLiteral("/quarnasst-management/api/user/me-home");
    static inline const QString kAutoSavePath = QStringLiteral("/quarnasst-management/api/user/auto-save");
    static inline const QString kNotificationSettingsPath =
        QStringLiteral("/quarnasst-management/api/user/notification-settings");
    static inline const QString kCustomizePath = QStringLiteral("/quarnasst-management/api/user/customize");
    static inline const QString kMemorySettingsPath = QStringLiteral("/quarnasst-management/api/user/memory-settings");
    static inline const QString kAccountSubscriptionPath =
        QStringLiteral("/quarnasst-management/api/user/account-subscription");
    static inline const QString kAccountDeleteCheckPath = QStringLiteral("/quarnasst-account/auth/account/delete/check");
    static inline const QString kAccountDeletePath = QStringLiteral("/quarnasst-management/api/user/account/delete");
    static inline const QString kExportDataPath = QStringLiteral("/quarnasst-management/api/user/export-data");
    static inline const QString kModelSettingsPath = QStringLiteral("/quarnasst-management/api/user/model-settings");

    // With its window the service also applies language choices to that window.
    explicit SettingsService(HttpManager &http, AppContext *window = nullptr);

    QCoro::Task<std::optional<QJsonObject>> fetchProfile();
    QCoro::Task<std::optional<QJsonObject>> fetchMeHome();
    QCoro::Task<std::optional<QJsonObject>> fetchAutoSave();
    QCoro::Task<std::optional<QJsonObject>> fetchNotificationSettings();
    QCoro::Task<std::optional<QJsonObject>> fetchCustomize();
    QCoro::Task<std::optional<QJsonObject>> fetchMemorySettings();
    QCoro::Task<std::optional<QJsonObject>> fetchAccountSubscription();
    QCoro::Task<std::optional<QJsonObject>> fetchModelSettings();

    // True at once, without a request, when nothing is given.
    QCoro::Task<bool> updateProfile(ProfilePatch patch);
    QCoro::Task<bool> updateMemorySettings(QJsonObject patch);
    QCoro::Task<bool> updateNotificationSettings(QJsonObject patch);
    QCoro::Task<ModelSettingUpdate> updateModelSettingResult(QString modelId, QString scenario);
    // No request: stores the choice ("system" or empty removes it), reloads the request headers, then
    // tells the open meeting windows; true once done (false only without a window).
    QCoro::Task<bool> updatePreferredLanguage(QString id);

    // None when the check could not be made: a failed check must never read as "allowed".
    QCoro::Task<std::optional<AccountDeleteCheckResult>> checkAccountDelete();
    QCoro::Task<std::optional<QJsonObject>> deleteAccount(QString confirmation);
    QCoro::Task<std::optional<QJsonObject>> exportData(QString email);

    // The read rule: HTTP 200, OK envelope, object content.
    [[nodiscard]] static std::optional<QJsonObject> contentOf(const HttpResult &result);
    // The update rule: no transport or HTTP error and an OK envelope, whatever the 2xx status.
    [[nodiscard]] static bool envelopeOk(const HttpResult &result);

private:
    QCoro::Task<std::optional<QJsonObject>> getContent(QString path, HttpQuery query = {});
    QCoro::Task<bool> postOk(QString path, QJsonObject body);
    QCoro::Task<std::optional<QJsonObject>> postContent(QString path, QJsonObject body);

    HttpManager &m_http;
    AppContext *m_window = nullptr;
};

// The window's settings client; a new one for every session.
extern const Provider<SettingsService> settingsServiceProvider;

} // namespace vexo
