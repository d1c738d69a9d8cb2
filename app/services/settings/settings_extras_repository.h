#pragma once

#include "network/http_types.h"
#include "services/settings/memory_import_models.h"
#include "providers/provider.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class HttpManager;
struct SubscriptionStatus;

// The server's verdict on an uploaded voiceprint take.
enum class VoicePrepareResult { ok, noisy, failed };

// The settings calls beside the settings service: voice profile, memory items, feedback, support
// configuration and third-party connections. Talks to the shared HttpManager directly and judges the
// envelope strictly: "resCode" must be the text "OK" or "200" exactly. No call throws; every failure
// becomes none, false or an empty list.
class SettingsExtrasRepository
{
public:
    static inline const QString kVoiceProfilePath = QStringLiteral("/quarnasst-management/api/v1/voice/profile");
    static inline const QString kVoicePreparePath = QStringLiteral("/quarnasst-management/api/v1/voice/register/prepare");
    // The take's upload has limits of its own, for sending and for the verdict.
    static constexpr int kVoicePrepareTimeoutMs = 20000;
    static inline const QString kVoiceCommitPath = QStringLiteral("/quarnasst-management/api/v1/voice/register/commit");
    static inline const QString kVoiceprintNicknamePath =
        QStringLiteral("/quarnasst-management/api/v1/voice/profile/voiceprint-nickname");
    static inline const QString kMemoryListPath = QStringLiteral("/quarnasst-management/api/user/memory/list");
    static inline const QString kMemoryHasDataPath = QStringLiteral("/quarnasst-management/api/user/memory/has-data");
    static inline const QString kMemoryDeletePath = QStringLiteral("/quarnasst-management/api/user/memory/delete");
    static inline const QString kMemoryDeleteAllPath = QStringLiteral("/quarnasst-management/api/user/memory/delete-all");
    static inline const QString kMemoryDetailPath = QStringLiteral("/quarnasst-management/api/user/memory/detail");
    static inline const QString kMemoryUpdatePath = QStringLiteral("/quarnasst-management/api/user/memory/update");
    static inline const QString kMemoryExportPath = QStringLiteral("/quarnasst-management/api/user/memory/export-email");
    static inline const QString kMemoryImportProcessPath =
        QStringLiteral("/quarnasst-management/api/user/memory/import/process");
    static inline const QString kMemoryImportStatusPath =
        QStringLiteral("/quarnasst-management/api/user/memory/import/status");
    static inline const QString kMemoryImportConfirmPath =
        QStringLiteral("/quarnasst-management/api/user/memory/import/confirm");
    static inline const QString kFeedbacksPath = QStringLiteral("/quarnasst-management/api/v0/support/feedbacks");
    static inline const QString kSupportConfigPath = QStringLiteral("/quarnasst-management/api/v0/support/config");
    static inline const QString kConnectionsPath = QStringLiteral("/quarnasst-management/api/v0/third-party/connections");

    explicit SettingsExtrasRepository(HttpManager &http);

    QCoro::Task<std::optional<QJsonObject>> fetchVoiceProfile(QString userId);
    // Uploads a WAV take as "voiceprint_<ms since the epoch>.wav" for the server's quality check.
    QCoro::Task<VoicePrepareResult> prepareVoiceprint(QString userId, QByteArray wav);
    // Logs the server's refusal (its code only) or the failure as "[voiceprint] commit …".
    QCoro::Task<bool> commitVoiceprint(QString nickname, QString userId);
    QCoro::Task<bool> updateVoiceprintNickname(QString userId, QString nickname);

    // An empty dimension lists every memory.
    QCoro::Task<std::optional<QList<QJsonObject>>> fetchMemories(QString dimension = {});
    QCoro::Task<std::optional<bool>> fetchMemoryHasData();
    QCoro::Task<std::optional<QJsonObject>> fetchMemoryDetail(QString itemId);
    // The memory as the server now holds it.
    QCoro::Task<std::optional<QJsonObject>> updateMemory(QString itemId, QString content);
    QCoro::Task<bool> deleteMemory(QString itemId);
    QCoro::Task<bool> deleteAllMemories();
    QCoro::Task<bool> exportMemoryToEmail(QString email);

    // What an import job may carry besides its source; empty fields are not sent.
    struct MemoryImportMaterial
    {
        QString fileUrl;
        QString fileName;
        QString contentType;
        QString audioUrl;
        QString text;
    };
    // Starts an import job of source "file", "voice" or "paste".
    QCoro::Task<std::optional<MemoryImportProcessResult>> importMemoryProcess(QString source, MemoryImportMaterial material);
    // A blank job id sends nothing.
    QCoro::Task<std::optional<MemoryImportProcessResult>> importMemoryStatus(QString sessionId);
    QCoro::Task<std::optional<MemoryImportConfirmResult>> importMemoryConfirm(QStringList selectedIds, QString sessionId);

    QCoro::Task<std::optional<QList<QJsonObject>>> fetchFeedbacks();
    QCoro::Task<bool> submitFeedback(QString content);
    QCoro::Task<std::optional<QString>> fetchSupportEmail();
    // The user's Notion connections; empty on any failure.
    QCoro::Task<QList<QJsonObject>> fetchThirdPartyConnections();

    // The billing status in the account holder's words (desktopSubscriptionSummary); none when the
    // billing call fails in any way.
    QCoro::Task<std::optional<QJsonObject>> fetchDesktopSubscriptionStatus();
    // "planCode", "planLabel", "status", "billingCycle", "expireAt" and "expireTime" (the same
    // time), "nextBillingTime" and "autoRenewStatus"; an unknown cycle and absent times are null.
    [[nodiscard]] static QJsonObject desktopSubscriptionSummary(const SubscriptionStatus &status);

    // The strict rule: "resCode" is the text "OK" or "200", untrimmed and case-sensitive.
    [[nodiscard]] static bool isOk(const QJsonObject &body);
    // "resContent" when isOk holds and it is an object.
    [[nodiscard]] static std::optional<QJsonObject> contentMap(const QJsonObject &body);
    // The body of an answer without transport or HTTP error, when it is an object.
    [[nodiscard]] static std::optional<QJsonObject> bodyOf(const HttpResult &result);

private:
    QCoro::Task<std::optional<QJsonObject>> get(QString path, HttpQuery query = {});
    QCoro::Task<std::optional<QJsonObject>> post(QString path, QJsonObject body);
    QCoro::Task<bool> postIsOk(QString path, QJsonObject body);

    HttpManager &m_http;
};

// The window's settings extras client, on its shared HttpManager.
extern const Provider<SettingsExtrasRepository> settingsExtrasRepositoryProvider;

} // namespace vexo
