/*
 * Runs a spoken two-way translation session on one page, from microphone check to stop. A tap on
 * the microphone leads through permission, web socket and language config; the answer, a chat id,
 * starts the RTC join, and published audio turns the phase to translating. Recognised text comes
 * back through the web socket callbacks into one row list that both panels draw from. The phase
 * member decides which controls show, and refresh() derives the visible state from the members.
 * Much of the work is coroutines that can resume after the page is gone or the chat was replaced,
 * so they check a guard pointer or a join number before touching members again.
 */
#include "pages/translation/face_to_face_translation_page.h"

#include "common/clock.h"
#include "generated/l10n.h"
#include "pages/translation/face_to_face_panel.h"
#include "services/media/audio_task.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>

namespace vexo {

namespace {

// Pixels given to the control area. Half of it also comes off the lower panel's stretch factor, so
// a new value here shifts the split between the panels too.
constexpr int kControlsHeight = 132;

} // namespace

// Builds the widgets, hooks up texts and theme, then opens the socket. The conversation type
// argument is unnamed and has no effect.
FaceToFaceTranslationPage::FaceToFaceTranslationPage(FaceToFaceTranslationDeps deps, TranslationConversationType, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_wsClient(std::make_unique<TranslationWsClient>(m_deps.socket))
    , m_rtc(std::make_shared<DingRtcAdapter>(m_deps.rtcAppId, m_deps.rtc))
    , m_chatIdTimer(m_deps.clock->createTimer())
{
    setObjectName(QStringLiteral("face-to-face-translation-page"));
    // Set before connect() at the end of the constructor, so the first state changes already reach
    // the page.
    m_wsClient->setListener(this);

    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);

    auto *title = new QHBoxLayout; // owned by layout
    title->addStretch();
    m_myChip = new QToolButton(this); // owned by this
    m_myChip->setObjectName(QStringLiteral("face-to-face-my-language"));
    m_swap = new QToolButton(this); // owned by this
    m_swap->setObjectName(QStringLiteral("face-to-face-swap"));
    m_swap->setText(QStringLiteral("⇄"));
    m_theirChip = new QToolButton(this); // owned by this
    m_theirChip->setObjectName(QStringLiteral("face-to-face-their-language"));
    for (QToolButton *chip : { m_myChip, m_theirChip })
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
    title->addWidget(m_myChip);
    title->addWidget(m_swap);
    title->addWidget(m_theirChip);
    title->addStretch();
    layout->addLayout(title);
    connect(m_myChip, &QToolButton::clicked, this, [this] { openLanguageSheet(true); });
    connect(m_theirChip, &QToolButton::clicked, this, [this] { openLanguageSheet(false); });
    connect(m_swap, &QToolButton::clicked, this, &FaceToFaceTranslationPage::swapLanguages);

    m_theirPanel = new FaceToFacePanel(false, this); // owned by this
    m_myPanel = new FaceToFacePanel(true, this); // owned by this
    // Both panels hold a pointer to the same list and get no signal from it, so a change to m_rows
    // has to be followed by rowsChanged() on each of them.
    m_theirPanel->setRows(&m_rows);
    m_myPanel->setRows(&m_rows);
    layout->addWidget(m_theirPanel, 135);
    // Stretch factors, not pixels: 230 - 132 / 2 = 164, so the panels share the free height 135 to
    // 164 and the lower one gets about 55 %.
    layout->addWidget(m_myPanel, 230 - kControlsHeight / 2);
    connect(m_theirPanel, &FaceToFacePanel::jumpRequested, this, &FaceToFaceTranslationPage::scrollToBottom);
    connect(m_myPanel, &FaceToFacePanel::jumpRequested, this, &FaceToFaceTranslationPage::scrollToBottom);

    // refresh() picks the view by number, so the order of the addWidget() calls matters: 0 is
    // idle, 1 is busy, 2 is live.
    m_controls = new QStackedWidget(this); // owned by this
    m_controls->setFixedHeight(kControlsHeight);
    layout->addWidget(m_controls);

    auto *idle = new QWidget(m_controls); // owned by m_controls
    auto *idleLayout = new QVBoxLayout(idle); // owned by idle
    m_hint = new QLabel(idle); // owned by idle
    m_hint->setAlignment(Qt::AlignCenter);
    m_micButton = new QToolButton(idle); // owned by idle
    m_micButton->setObjectName(QStringLiteral("face-to-face-start"));
    m_micButton->setFixedSize(64, 64);
    auto *micLayout = new QHBoxLayout(m_micButton); // owned by m_micButton
    micLayout->setContentsMargins(0, 0, 0, 0);
    m_micIcon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("mic")), m_micButton); // owned by m_micButton
    m_micIcon->setSize(28);
    // Presses on the icon go through to the button beneath, so they count as clicks on it.
    m_micIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    micLayout->addWidget(m_micIcon, 0, Qt::AlignCenter);
    idleLayout->addWidget(m_hint);
    idleLayout->addWidget(m_micButton, 0, Qt::AlignHCenter);
    connect(m_micButton, &QToolButton::clicked, this, &FaceToFaceTranslationPage::startTranslate);
    m_controls->addWidget(idle);

    auto *busy = new QWidget(m_controls); // owned by m_controls
    auto *busyLayout = new QVBoxLayout(busy); // owned by busy
    m_busyText = new QLabel(busy); // owned by busy
    m_busyText->setObjectName(QStringLiteral("face-to-face-status"));
    m_busyText->setAlignment(Qt::AlignCenter);
    busyLayout->addWidget(m_busyText);
    m_controls->addWidget(busy);

    auto *live = new QWidget(m_controls); // owned by m_controls
    auto *liveLayout = new QVBoxLayout(live); // owned by live
    m_listening = new QLabel(live); // owned by live
    m_listening->setObjectName(QStringLiteral("face-to-face-listening"));
    m_listening->setAlignment(Qt::AlignCenter);
    auto *buttons = new QHBoxLayout; // owned by liveLayout
    // Created without a label: refresh() fills it in, as the wording depends on the language and
    // on whether the translation is being played.
    m_broadcastButton = new VexoButton(QString(), [this] { toggleBroadcast(); }, { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::md, .fullWidth = true }, live);
    m_broadcastButton->setObjectName(QStringLiteral("face-to-face-broadcast"));
    m_broadcastIcon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("speak")));
    m_broadcastButton->setLeading(m_broadcastIcon);
    m_stopButton = new VexoButton(QString(), [this] { stopTranslation(); }, { .variant = VexoButtonVariant::danger, .size = VexoControlSize::md, .fullWidth = true }, live);
    m_stopButton->setObjectName(QStringLiteral("face-to-face-stop"));
    m_stopButton->setLeading(new VexoIcon(VexoIcons::assetPath(QStringLiteral("stop"))));
    buttons->addWidget(m_broadcastButton, 1);
    buttons->addWidget(m_stopButton, 1);
    liveLayout->addWidget(m_listening);
    liveLayout->addLayout(buttons);
    m_controls->addWidget(live);

    // Registered after the widgets are built, because both callbacks end in refresh(), which uses
    // the chips, panels, labels and buttons without null checks.
    bindWindowTexts(this, [this](const S &) { applyTexts(); });
    VexoThemeScope::follow(this, [this] { refresh(); });
    refresh();

    // Opened at once, so the socket is usually up before the user taps start.
    QCoro::Task<bool> connecting = m_wsClient->connect();
    // The task runs on without its handle, and nobody waits for the result here. runStart() looks
    // at the socket state later and connects again if this attempt did not succeed.
    Q_UNUSED(connecting);
}

// Cuts the ties that could call back into the page, then ends a running session. The remote calls
// take longer than the destructor, so they work on objects that do not need the page.
FaceToFaceTranslationPage::~FaceToFaceTranslationPage()
{
    *m_alive = false;
    // The timer callback holds a bare pointer to the page, so it must not fire from here on.
    m_chatIdTimer->stop();
    // Its sheet and dialog sit on the window, not on the page: they go with it.
    for (VexoDialogRoute *route : { m_languageSheet.data(), m_exitDialog.data() }) {
        // The window may have deleted the route already; the guarded pointer is null then.
        if (route && !route->isClosed())
            route->close();
    }
    if (m_phase == Phase::translating) {
        if (!m_chatId.isEmpty())
            m_wsClient->sendTranslateStop(m_chatId);
        // The adapter outlives the page for these last calls; each one ends on its own.
        std::shared_ptr<DingRtcAdapter> rtc = m_rtc;
        // The adapter is a parameter, not a capture. Parameters are copied into the coroutine
        // frame, while the lambda object dies at the end of this statement and its captures would
        // dangle after the first suspension.
        [](std::shared_ptr<DingRtcAdapter> adapter) -> QCoro::Task<> {
            auto step1 = adapter->publishLocalAudioStream(false);
            co_await std::move(step1);
            adapter->clearCallbacks();
            auto step2 = adapter->leaveChannel();
            co_await std::move(step2);
        }(rtc);
    }
    // The listener goes before the disconnect, so state changes caused by closing do not call into
    // a page that is being destroyed.
    m_wsClient->setListener(nullptr);
    QCoro::Task<> closing = m_wsClient->disconnect();
    Q_UNUSED(closing);
}

// Redraws in the same call, so a status text for the new phase has to be in m_statusText
// beforehand, as runStart() does it.
void FaceToFaceTranslationPage::setPhase(Phase phase)
{
    m_phase = phase;
    refresh();
}

void FaceToFaceTranslationPage::toast(const QString &text, bool danger)
{
    showVexoToast(this, text, { .tone = danger ? std::optional(VexoTone::danger) : std::nullopt });
}

// Entry for the microphone button and for the retry action of an error toast. runStart() leaves
// the accepted phases before it first suspends, so a second tap finds the guard closed and starts
// nothing.
void FaceToFaceTranslationPage::startTranslate()
{
    if (m_phase != Phase::init && m_phase != Phase::error)
        return;
    QCoro::Task<> starting = runStart();
    Q_UNUSED(starting);
}

// First half of the start: permission, socket, config. It ends once the config is sent; the
// session goes on in onChatId() when the server answers.
QCoro::Task<> FaceToFaceTranslationPage::runStart()
{
    QPointer<FaceToFaceTranslationPage> self(this);
    m_statusText = windowTexts(this).translationCheckingMic();
    setPhase(Phase::checkingMic);
    QCoro::Task<bool> checking = checkMicrophonePermission();
    const bool granted = co_await std::move(checking);
    // The page can be deleted during each wait, so members are off limits until this check has
    // passed.
    if (!self)
        co_return;
    // No toast here: checkMicrophonePermission() has already told the user why, by a toast or the
    // settings question.
    if (!granted) {
        setPhase(Phase::init);
        co_return;
    }
    m_statusText = windowTexts(this).translationConnecting();
    setPhase(Phase::connecting);
    // The socket opened by the constructor is used if it is up; otherwise this start waits for a
    // new attempt.
    if (m_wsClient->state() != WsConnectionState::connected) {
        auto step3 = m_wsClient->connect();
        const bool connected = co_await std::move(step3);
        if (!self)
            co_return;
        // Falls back to init and not to error, so the languages can still be changed before the
        // next try: pickLanguage() and swapLanguages() work in init alone.
        if (!connected) {
            setPhase(Phase::init);
            toast(windowTexts(this).translationConnectFailed());
            co_return;
        }
    }
    sendConfig();
    // A chat id that never comes must not leave the page spinning for good.
    m_chatIdTimer->start(chatIdTimeoutMs, false, [this] {
        if (m_phase != Phase::connecting || !m_chatId.isEmpty())
            return;
        qWarning("[FaceToFace] no chat id in time");
        setPhase(Phase::error);
        toast(windowTexts(this).translationConnectFailed());
    });
}

// Used for the first start and for reconnects. The languages are locked outside init, so a
// reconnect asks for the same pair the session began with.
void FaceToFaceTranslationPage::sendConfig()
{
    m_wsClient->sendAsrTranslateConfig(m_myLanguage.code(), m_theirLanguage.code());
}

// Looks at the current status first and asks the user only if that is neither granted nor
// permanently denied. Without a status function the microphone counts as granted. On a refusal it
// informs the user itself, so the caller only needs the bool.
QCoro::Task<bool> FaceToFaceTranslationPage::checkMicrophonePermission()
{
    QPointer<FaceToFaceTranslationPage> self(this);
    if (!m_deps.microphoneStatus)
        co_return true;
    auto step4 = m_deps.microphoneStatus();
    const MicPermissionState status = co_await std::move(step4);
    if (!self)
        co_return false;
    if (status == MicPermissionState::granted)
        co_return true;
    if (status == MicPermissionState::permanentlyDenied) {
        promptOpenMicrophoneSettings();
        co_return false;
    }
    // Stands as the answer when there is no function to ask with, which then ends in the toast
    // below.
    MicPermissionState asked = MicPermissionState::denied;
    if (m_deps.requestMicrophone) {
        QCoro::Task<MicPermissionState> asking = m_deps.requestMicrophone();
        asked = co_await std::move(asking);
    }
    // The system question can stay open for as long as the user likes, so the page may be gone by
    // now.
    if (!self)
        co_return false;
    if (asked == MicPermissionState::granted)
        co_return true;
    if (asked == MicPermissionState::permanentlyDenied)
        promptOpenMicrophoneSettings();
    else
        toast(windowTexts(this).translationMicPermissionNeeded());
    co_return false;
}

void FaceToFaceTranslationPage::promptOpenMicrophoneSettings()
{
    auto *box = new QMessageBox(this); // owned by this; deleted on close
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Both buttons start without text; the binding below words them.
    QPushButton *cancel = box->addButton(QString(), QMessageBox::RejectRole);
    QPushButton *open = box->addButton(QString(), QMessageBox::AcceptRole);
    // Worded in the window's language, also when it switches while the question is open.
    bindWindowTexts(box, [box, cancel, open](const S &s) {
        box->setWindowTitle(s.translationMicPermissionTitle());
        box->setText(s.translationMicPermissionBody());
        cancel->setText(s.translationCancel());
        open->setText(s.translationOpenSettings());
    });
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_deps.openMicrophoneSettings)
            m_deps.openMicrophoneSettings();
    });
    // Does not block: the caller carries on, returns false and puts the page back to init while
    // the question is still open.
    box->open();
}

// Takes up the server's answer to sendConfig(), for a first start as well as for a reconnect. In a
// reconnect the phase is still translating, so the status text appears in the listening line
// instead of the busy view.
void FaceToFaceTranslationPage::onChatId(const ChatIdData &data)
{
    m_chatIdTimer->stop();
    // From here on, text and stop acknowledgements carrying another chat id are ignored.
    m_chatId = data.chatId;
    m_statusText = windowTexts(this).translationJoiningChannel();
    refresh();
    QCoro::Task<> joining = joinRtcAndStart(data);
    Q_UNUSED(joining);
}

// Second half of the start: drops an old call, prepares the engine, joins the channel, waits for
// the outcome and publishes the microphone. The data is taken by value because the listener's
// reference may be dead after the first suspension.
QCoro::Task<> FaceToFaceTranslationPage::joinRtcAndStart(ChatIdData data)
{
    // Expires together with the page that owns m_alive, so lock() tells whether members may still
    // be used.
    const std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<DingRtcAdapter> rtc = m_rtc; // kept for the undo after the page went
    // Numbers the joins so an outdated one can notice it. If this run holds 1 and a second chat id
    // or a stop raises the member to 2, the comparison after the next wait fails and this run
    // ends.
    const quint64 generation = ++m_joinGeneration;
    const QString failed = windowTexts(this).translationJoinChannelFailed();
    if (!data.rtcInfo || data.rtcInfo->channelId.isEmpty()) {
        setPhase(Phase::error);
        toast(failed);
        co_return;
    }
    QCoro::Task<bool> asking = rtc->isInCall();
    // On a reconnect the adapter may still be in the former call. It is taken down in full, engine
    // included, before a new engine is set up.
    if (co_await std::move(asking)) {
        auto step5 = rtc->publishLocalAudioStream(false);
        co_await std::move(step5);
        rtc->clearCallbacks();
        auto step6 = rtc->leaveChannel();
        co_await std::move(step6);
        auto step7 = rtc->destroyEngine();
        co_await std::move(step7);
    }
    auto step8 = rtc->initEngine();
    co_await std::move(step8);
    auto step9 = rtc->setupAudioOnly();
    co_await std::move(step9);

    // The first of join result, engine error and time-out settles the outcome.
    Completion<bool> outcome;
    std::shared_ptr<ClockTimer> bound(m_deps.clock->createTimer().release());
    // Started before joinChannel(), so the time limit covers that call as well as the wait for its
    // callback.
    bound->start(joinTimeoutMs, false, [outcome] { outcome.resolve(false); });
    DingRtcEngineCallbacks callbacks;
    callbacks.onJoinChannelResult = [outcome](qint64 result, const QString &channel, const QString &userId, qint64) {
        qInfo().noquote() << QStringLiteral("RTC join result=%1 channel=%2 userId=%3").arg(result).arg(channel, userId);
        // Zero means joined; another result resolves to false, which ends the wait at once instead
        // of running into the time limit.
        outcome.resolve(result == 0);
    };
    callbacks.onOccurError = [outcome](qint64 code, const QString &message) {
        qWarning().noquote() << QStringLiteral("RTC error %1: %2").arg(code).arg(message);
        outcome.resolve(false);
    };
    callbacks.onConnectionLost = [this, alive, rtc] {
        qInfo("RTC connection lost, waiting for WS reconnect");
        // Leaving needs just the captured adapter, so it comes before the check for the page.
        QCoro::Task<qint64> leaving = rtc->leaveChannel();
        Q_UNUSED(leaving);
        if (!alive.lock() || m_phase != Phase::translating)
            return;
        // The channel is rejoined through a new chat: ask for one and say so meanwhile.
        m_rtcReconnecting = true;
        refresh();
        // With the socket down nothing is sent now; onConnectionStateChanged() sends the config
        // once the socket is back. The phase stays translating throughout, so the stop button
        // remains within reach.
        if (m_wsClient->state() == WsConnectionState::connected)
            sendConfig();
    };
    // Installed before joining, so a result reported while joinChannel() is still running is not
    // missed.
    rtc->setEngineCallback(std::move(callbacks));
    auto step10 = rtc->joinChannel(*data.rtcInfo);
    const qint64 joined = co_await std::move(step10);
    if (!alive.lock()) {
        rtc->clearCallbacks();
        auto step11 = rtc->leaveChannel();
        co_await std::move(step11);
        co_return;
    }
    // A negative return settles the matter without waiting for a callback. Zero or more only means
    // the outcome is still to come.
    if (joined < 0) {
        bound->stop();
        setPhase(Phase::error);
        toast(failed);
        co_return;
    }
    const Result<bool> settled = co_await outcome;
    bound->stop();
    if (!alive.lock() || generation != m_joinGeneration) {
        // The page went (or a newer chat took over) while joining: the join is undone, so the
        // channel is not left held without anyone listening.
        if (!alive.lock()) {
            rtc->clearCallbacks();
            auto step12 = rtc->leaveChannel();
            co_await std::move(step12);
        }
        // With the page alive the channel is left alone here: a newer chat joins through the same
        // adapter and would lose its call, and a stop that raised the number does its own leaving.
        co_return;
    }
    if (!settled.ok() || !settled.value()) {
        setPhase(Phase::error);
        toast(QStringLiteral("RTC 频道连接超时，请重试"));
        co_return;
    }
    // The microphone goes out only after the join is confirmed.
    auto step13 = rtc->publishLocalAudioStream(true);
    const qint64 published = co_await std::move(step13);
    if (!alive.lock() || generation != m_joinGeneration)
        co_return;
    // Stricter than the check on joinChannel(): here anything but zero is a failure, positive
    // values included.
    if (published != 0) {
        setPhase(Phase::error);
        toast(windowTexts(this).translationMicStartFailed());
        co_return;
    }
    // Both are reset before setPhase() redraws, as refresh() would otherwise show them in place of
    // the listening line.
    m_statusText.clear();
    m_rtcReconnecting = false;
    setPhase(Phase::translating);
}

// Keeps one row per utterance while its text is still being refined, then tells both panels.
void FaceToFaceTranslationPage::onAsrText(const AsrTextData &data)
{
    // The test for an empty id matters after a stop: m_chatId is empty then, and a message without
    // an id would otherwise match it.
    if (data.chatId != m_chatId || m_chatId.isEmpty() || data.translations.isEmpty())
        return;
    // Only the last row can be unfinished. Two interim texts and a final one for the same sentence
    // overwrite each other in one row; the text after that finds a final row and is appended.
    if (!m_rows.isEmpty() && !m_rows.last().isFinal())
        m_rows.last() = data;
    else
        m_rows.append(data);
    m_myPanel->rowsChanged();
    m_theirPanel->rowsChanged();
    scrollToBottom();
}

void FaceToFaceTranslationPage::scrollToBottom()
{
    m_myPanel->scrollToBottom();
    m_theirPanel->scrollToBottom();
}

// Does nothing outside translating, so the exit dialog can call it without looking at the phase.
void FaceToFaceTranslationPage::stopTranslation()
{
    if (m_phase != Phase::translating)
        return;
    QCoro::Task<> stopping = stopWork();
    Q_UNUSED(stopping);
}

QCoro::Task<> FaceToFaceTranslationPage::stopWork()
{
    QPointer<FaceToFaceTranslationPage> self(this);
    std::shared_ptr<DingRtcAdapter> rtc = m_rtc;
    // Sent first, because the id it needs is cleared a few lines down.
    if (!m_chatId.isEmpty())
        m_wsClient->sendTranslateStop(m_chatId);
    // Makes a rejoin that is still under way give up after its next check of the number.
    ++m_joinGeneration;
    // What the user sees changes at once; the channel is let go behind it.
    m_rows.clear();
    m_chatId.clear();
    m_statusText.clear();
    // Each new session starts with the translation audible, also after one that was stopped while
    // muted.
    m_broadcasting = true;
    m_rtcReconnecting = false;
    setPhase(Phase::init);
    m_myPanel->rowsChanged();
    m_theirPanel->rowsChanged();
    // From here on only the local adapter is used, no members, so the page may be destroyed during
    // these waits.
    auto step14 = rtc->publishLocalAudioStream(false);
    co_await std::move(step14);
    rtc->clearCallbacks();
    auto step15 = rtc->leaveChannel();
    co_await std::move(step15);
}

// After a stop by the user, stopWork() has already cleared the id and the acknowledgement returns
// at the guard. The rest runs when an acknowledgement arrives for a chat that is still on screen.
void FaceToFaceTranslationPage::onTranslateStopAck(const StopAckData &data)
{
    // Only the acknowledgement of the chat on screen ends it; a late one of a stopped chat does not
    // end the session that followed.
    if (m_chatId.isEmpty() || data.chatId != m_chatId)
        return;
    QCoro::Task<qint64> leaving = m_rtc->leaveChannel();
    Q_UNUSED(leaving);
    ++m_joinGeneration;
    m_rows.clear();
    m_chatId.clear();
    m_statusText.clear();
    m_rtcReconnecting = false;
    setPhase(Phase::init);
    m_myPanel->rowsChanged();
    m_theirPanel->rowsChanged();
}

// Mutes by dropping the subscription to the remote audio. The transcript goes on, as its rows come
// over the web socket and not through the channel.
void FaceToFaceTranslationPage::toggleBroadcast()
{
    if (m_phase != Phase::translating)
        return;
    m_broadcasting = !m_broadcasting;
    QCoro::Task<qint64> subscribing = m_rtc->subscribeAllRemoteAudioStreams(m_broadcasting);
    Q_UNUSED(subscribing);
    refresh();
}

void FaceToFaceTranslationPage::onBackError(const ErrorData &data)
{
    const S s = windowTexts(this);
    // The server's own wording wins; the general text stands in when it sends none.
    const QString text = data.errorMessage.isEmpty() ? s.translationServiceError() : data.errorMessage;
    VexoToastOptions options { .tone = VexoTone::danger };
    if (data.retryable) {
        options.duration = std::chrono::milliseconds(0);
        options.actionLabel = s.translationRetry();
        // The toast can still be showing when the page is gone, hence the guarded pointer.
        options.onAction = [self = QPointer<FaceToFaceTranslationPage>(this)] {
            if (self)
                self->startTranslate();
        };
    }
    showVexoToast(this, text, options);
}

void FaceToFaceTranslationPage::onError(const QString &message)
{
    toast(windowTexts(this).translationConnectionError(message));
}

void FaceToFaceTranslationPage::onConnectionStateChanged(WsConnectionState state)
{
    const S s = windowTexts(this);
    // The socket came back during a session: a new config leads to a new chat id, and onChatId()
    // then joins again. The first connect of a fresh page does not get in here, as there is no
    // chat id yet.
    if (state == WsConnectionState::connected && !m_chatId.isEmpty() && m_phase == Phase::translating) {
        sendConfig();
        m_statusText = s.translationReconnecting();
    } else if (state == WsConnectionState::error && m_phase != Phase::init) {
        // The phase is left as it is, so a running session keeps its rows and controls and shows
        // the text below while the socket is down.
        QCoro::Task<qint64> leaving = m_rtc->leaveChannel();
        Q_UNUSED(leaving);
        m_statusText = s.translationDisconnectedReconnecting();
    }
    refresh();
}

void FaceToFaceTranslationPage::pickLanguage(bool mine, const TranslationLanguage &language)
{
    // Checked again because the choice arrives some time after openLanguageSheet() made its own
    // check.
    if (m_phase != Phase::init)
        return;
    (mine ? m_myLanguage : m_theirLanguage) = language;
    refresh();
}

void FaceToFaceTranslationPage::swapLanguages()
{
    if (m_phase != Phase::init)
        return;
    std::swap(m_myLanguage, m_theirLanguage);
    refresh();
}

// Opens at most one sheet at a time, and only in init. The sheet belongs to the window and can
// outlive the page, so its callback reaches both through guarded pointers.
void FaceToFaceTranslationPage::openLanguageSheet(bool mine)
{
    if (m_phase != Phase::init || (m_languageSheet && !m_languageSheet->isClosed()))
        return;
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    const S s = windowTexts(this);
    const QString title = mine ? s.translationSelectMyLanguage() : s.translationSelectTheirLanguage();
    auto *route = new VexoDialogRoute(window, true, {}); // owned by window
    route->setObjectName(QStringLiteral("face-to-face-language-sheet"));
    m_languageSheet = route;
    QList<VexoSingleSelectOption> options;
    for (const TranslationLanguage &language : TranslationLanguage::all())
        options.append({ .value = language.code(), .label = language.localizedLabel(s) });
    const TranslationLanguage current = mine ? m_myLanguage : m_theirLanguage;
    QPointer<FaceToFaceTranslationPage> self(this);
    QPointer<VexoDialogRoute> sheet(route);
    auto *list = new VexoSingleSelectList(options, current.code(), [self, sheet, mine](const QVariant &value) {
        if (sheet && !sheet->isClosed())
            sheet->close();
        // The list carries plain codes, so the language is looked up again. An unknown code gives
        // no value and leaves the choice unchanged.
        const std::optional<TranslationLanguage> picked = TranslationLanguage::fromCode(value.toString());
        if (self && picked)
            self->pickLanguage(mine, *picked);
    }, title);
    list->setObjectName(QStringLiteral("face-to-face-language-options"));
    auto *panel = new VexoDesktopDialogPanel({ .title = title, .onClose = route->closer(), .body = list,
                                                 .width = VexoDesktopDialogWidth::compact },
        route);
    route->setPanel(panel); // owned by route
}

// True means the leave is held back and proceed runs only if the user confirms. False means
// nothing is running: proceed is dropped without being called, and the caller goes on by itself.
bool FaceToFaceTranslationPage::holdLeave(std::function<void()> proceed)
{
    if (m_phase == Phase::init || m_phase == Phase::error)
        return false;
    showExitDialog(std::move(proceed));
    return true;
}

void FaceToFaceTranslationPage::showExitDialog(std::function<void()> leave)
{
    // A newer request replaces the open question, so confirming runs the latest way out and not an
    // earlier one.
    if (m_exitDialog && !m_exitDialog->isClosed())
        m_exitDialog->close();
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    const S s = windowTexts(this);
    auto *route = new VexoDialogRoute(window, true, {}); // owned by window
    route->setObjectName(QStringLiteral("face-to-face-exit-dialog"));
    m_exitDialog = route;
    QPointer<FaceToFaceTranslationPage> self(this);
    QPointer<VexoDialogRoute> dialog(route);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body); // owned by body
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Confirm: Stop first (it sends the stop request and lets the channel go), then the way out.
    auto *confirm = new VexoButton(s.translationExitConfirm(), [self, dialog, leave] {
        // While translating, this sends the stop request and returns the phase to init before it
        // first suspends, so both are done by the time leave() runs below.
        if (self)
            self->stopTranslation();
        if (dialog && !dialog->isClosed())
            dialog->close();
        if (self && leave)
            leave();
    }, { .variant = VexoButtonVariant::danger, .size = VexoControlSize::md, .fullWidth = true }, body);
    confirm->setObjectName(QStringLiteral("face-to-face-exit-confirm"));
    // Only closes the dialog; the session carries on and the stored way out is never taken.
    auto *cancel = new VexoButton(s.translationCancel(), route->closer(),
        { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::md, .fullWidth = true }, body);
    cancel->setObjectName(QStringLiteral("face-to-face-exit-cancel"));
    column->addWidget(confirm);
    column->addWidget(cancel);
    auto *panel = new VexoDesktopDialogPanel({ .title = s.translationExitFaceTitle(), .message = s.translationExitMessage(),
                                                 .onClose = route->closer(), .body = body,
                                                 .width = VexoDesktopDialogWidth::compact },
        route);
    route->setPanel(panel); // owned by route
}

void FaceToFaceTranslationPage::applyTexts()
{
    refresh();
}

// Rewrites the widgets from the members and changes no session state, so it can be called after
// any change and as often as needed. It also sets texts of views that are hidden at the moment, so
// switching the view needs nothing more.
void FaceToFaceTranslationPage::refresh()
{
    const S s = windowTexts(this);
    const VexoColors &colors = vexo(this);
    const VexoTypeScale &type = vexoType(this);
    const bool idle = m_phase == Phase::init;
    m_myChip->setText(m_myLanguage.localizedLabel(s) + (idle ? QStringLiteral(" ▾") : QString()));
    m_theirChip->setText(m_theirLanguage.localizedLabel(s) + (idle ? QStringLiteral(" ▾") : QString()));
    // Outside idle the chips and the swap stay visible, dimmed to 30 %, and take no clicks.
    QColor ink = colors.textPrimary.toQColor();
    if (!idle)
        ink.setAlphaF(0.3);
    // The colours are written with their alpha part; the plain name() form would drop it and the
    // dimming would be lost.
    const QString chipStyle = QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 4px 10px; }")
                                  .arg(ink.name(QColor::HexArgb), colors.backgroundSubtle.toQColor().name(QColor::HexArgb),
                                      colors.borderDefault.toQColor().name(QColor::HexArgb));
    for (QToolButton *button : { m_myChip, m_swap, m_theirChip }) {
        button->setEnabled(idle);
        button->setStyleSheet(chipStyle);
        // A style sheet without a font would keep the application's font.
        button->setFont(type.controlLabel().toFont());
    }
    for (QLabel *label : { m_hint, m_busyText, m_listening })
        label->setFont(type.supportingCaption().toFont());
    // Picking and swapping only change the members; this is where the panels learn the new
    // languages.
    m_myPanel->setLanguage(m_myLanguage);
    m_theirPanel->setLanguage(m_theirLanguage);
    m_hint->setText(s.translationTapToStart());
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.toQColor().name()));
    m_micButton->setAccessibleName(s.translationTapToStart());
    // The radius of 32 is half of the button's fixed 64 pixels, which makes it a circle.
    m_micButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 32px; }")
                                   .arg(colors.actionAccent.toQColor().name(), colors.textInverse.toQColor().name()));
    m_busyText->setText(m_statusText.isEmpty() ? s.translationConnecting() : m_statusText);
    m_busyText->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.toQColor().name()));
    // While translating a reconnect is said in place of the listening line, so a lost channel is seen.
    QString line = m_broadcasting ? s.translationListeningBroadcast() : s.translationListeningMuted();
    // Order of precedence: a lost channel first, then a status text, then the listening line. Both
    // flags empty is therefore the normal running state.
    if (m_rtcReconnecting)
        line = s.translationReconnecting();
    else if (!m_statusText.isEmpty())
        line = m_statusText;
    m_listening->setText(line);
    m_listening->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.toQColor().name()));
    m_broadcastButton->setLabel(m_broadcasting ? s.translationBroadcast() : s.translationMute());
    m_broadcastIcon->setAsset(VexoIcons::assetPath(m_broadcasting ? QStringLiteral("speak") : QStringLiteral("speak-mute")));
    m_micIcon->setColor(colors.textInverse);
    m_broadcastButton->setOptions({ .variant = m_broadcasting ? VexoButtonVariant::accent : VexoButtonVariant::secondary,
        .size = VexoControlSize::md, .fullWidth = true });
    m_stopButton->setLabel(s.translationStop());
    switch (m_phase) {
    // Error shares the start view, since startTranslate() accepts a tap in either phase.
    case Phase::init:
    case Phase::error:
        m_controls->setCurrentIndex(0);
        break;
    case Phase::checkingMic:
    case Phase::connecting:
        m_controls->setCurrentIndex(1);
        break;
    case Phase::translating:
        m_controls->setCurrentIndex(2);
        break;
    }
}

} // namespace vexo
