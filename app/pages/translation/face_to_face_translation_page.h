#pragma once

#include "pages/shell/shell_leave_guard.h"
#include "services/core/desktop_permissions.h"
#include "services/speech/ding_rtc_adapter.h"
#include "services/speech/translation_ws_client.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace vexo {

class Clock;
class ClockTimer;
class FaceToFacePanel;
class VexoButton;
class VexoDialogRoute;
class VexoIcon;

enum class TranslationConversationType { faceToFace };

struct FaceToFaceTranslationDeps
{
    TranslationWsClientDeps socket;
    std::shared_ptr<DingRtcBridgePlatform> rtc;
    QString rtcAppId;
    Clock *clock = nullptr;
    std::function<QCoro::Task<MicPermissionState>()> microphoneStatus;
    std::function<QCoro::Task<MicPermissionState>()> requestMicrophone;
    std::function<void()> openMicrophoneSettings;
};

// The face-to-face translation page: the user's panel below, the other person's turned over above,
// and the controls under them. Text and control travel over the translation socket, the microphone
// and the server's audio over the RTC channel whose credentials come with the chat id. UI thread.
class FaceToFaceTranslationPage : public QWidget, public TranslationWsListener, public ShellLeaveGuard
{
    Q_OBJECT

public:
    enum class Phase { init, checkingMic, connecting, translating, error };
    static constexpr qint64 joinTimeoutMs = 10'000;
    // No chat id this long after the configuration went out: the start is given up.
    static constexpr qint64 chatIdTimeoutMs = 15'000;

    FaceToFaceTranslationPage(FaceToFaceTranslationDeps deps, TranslationConversationType type, QWidget *parent = nullptr);
    ~FaceToFaceTranslationPage() override;

    // The user's actions.
    void startTranslate();
    void stopTranslation();
    void toggleBroadcast();
    void pickLanguage(bool mine, const TranslationLanguage &language);
    void swapLanguages();
    void scrollToBottom();
    // The language sheet of the user's side (`mine`) or the other person's; only while idle.
    void openLanguageSheet(bool mine);
    // While a session is starting or running, asks before leaving: the exit dialog's confirm runs
    // Stop, closes it and then calls `leave`; cancel only closes it.
    void showExitDialog(std::function<void()> leave);
    // Idle or failed: nothing to ask, the shell may switch at once; otherwise the exit dialog.
    bool holdLeave(std::function<void()> proceed) override;
    // The open language sheet or exit dialog, if any.
    [[nodiscard]] VexoDialogRoute *languageSheet() const { return m_languageSheet; }
    [[nodiscard]] VexoDialogRoute *exitDialog() const { return m_exitDialog; }

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] const QList<AsrTextData> &rows() const { return m_rows; }
    [[nodiscard]] const QString &chatId() const { return m_chatId; }
    [[nodiscard]] const QString &statusText() const { return m_statusText; }
    [[nodiscard]] bool broadcasting() const { return m_broadcasting; }
    [[nodiscard]] bool rtcReconnecting() const { return m_rtcReconnecting; }
    [[nodiscard]] const TranslationLanguage &myLanguage() const { return m_myLanguage; }
    [[nodiscard]] const TranslationLanguage &theirLanguage() const { return m_theirLanguage; }
    [[nodiscard]] TranslationWsClient &socket() { return *m_wsClient; }

    // TranslationWsListener.
    void onChatId(const ChatIdData &data) override;
    void onAsrText(const AsrTextData &data) override;
    void onTranslateStopAck(const StopAckData &data) override;
    void onBackError(const ErrorData &data) override;
    void onError(const QString &message) override;
    void onConnectionStateChanged(WsConnectionState state) override;

private:
    QCoro::Task<> runStart();
    QCoro::Task<bool> checkMicrophonePermission();
    QCoro::Task<> joinRtcAndStart(ChatIdData data);
    QCoro::Task<> stopWork();
    void sendConfig();
    void setPhase(Phase phase);
    void toast(const QString &text, bool danger = true);
    void promptOpenMicrophoneSettings();
    void applyTexts();
    void refresh();

    FaceToFaceTranslationDeps m_deps;
    std::unique_ptr<TranslationWsClient> m_wsClient;
    std::shared_ptr<DingRtcAdapter> m_rtc;
    std::unique_ptr<ClockTimer> m_chatIdTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TranslationLanguage m_myLanguage = TranslationLanguage::chinese;
    TranslationLanguage m_theirLanguage = TranslationLanguage::english;
    Phase m_phase = Phase::init;
    QList<AsrTextData> m_rows;
    QString m_chatId;
    QString m_statusText;
    bool m_broadcasting = true;
    bool m_rtcReconnecting = false;
    quint64 m_joinGeneration = 0;

    QPointer<VexoDialogRoute> m_languageSheet;
    QPointer<VexoDialogRoute> m_exitDialog;
    QToolButton *m_myChip = nullptr;
    QToolButton *m_theirChip = nullptr;
    QToolButton *m_swap = nullptr;
    FaceToFacePanel *m_theirPanel = nullptr;
    FaceToFacePanel *m_myPanel = nullptr;
    QStackedWidget *m_controls = nullptr;
    QLabel *m_hint = nullptr;
    QToolButton *m_micButton = nullptr;
    VexoIcon *m_micIcon = nullptr;
    VexoIcon *m_broadcastIcon = nullptr;
    QLabel *m_busyText = nullptr;
    QLabel *m_listening = nullptr;
    VexoButton *m_broadcastButton = nullptr;
    VexoButton *m_stopButton = nullptr;
};

} // namespace vexo
