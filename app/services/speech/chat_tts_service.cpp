/*
 * Reads one chat reply at a time: a job on m_queue stops what is active, makes sure a voice is
 * known, then opens a fresh connection and sends the text. The client's callbacks pass audio and
 * flags on to m_bridge, and the player's end-of-playback callback brings the state back to idle.
 * m_stopGeneration ties the steps together: stopWork() raises it, and readOut() compares it after
 * each wait to give up once overtaken. m_bridgeGeneration marks which bridge session incoming
 * audio belongs to.
 */
#include "services/speech/chat_tts_service.h"

#include "common/clock.h"
#include "services/speech/pcm_stream_player.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>

namespace vexo {

ChatTtsService::ChatTtsService(std::unique_ptr<CommonTtsWsClient> client, PcmStreamPlayer &player, Clock &clock,
    DefaultVoiceLoader loadDefaultVoice, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_player(player)
    , m_clock(clock)
    , m_bridge(player, [this] {
        // The id is copied before queueStop(), because stopWork() resets m_state and the signal
        // still has to name the reply.
        ++m_playbackFailures;
        qWarning("[ChatTtsService] error: the sound device would not play");
        const QString messageId = m_state.messageId.value_or(QString());
        queueStop();
        emit playbackFailed(messageId);
    })
    , m_loadDefaultVoice(std::move(loadDefaultVoice))
{
    m_client->setListener(this);
    m_player.addPlaybackEndedListener(this, [this] {
        if (m_state.phase == ChatTtsPhase::idle)
            return; // another owner's sound ended
        // Idle is set first: disconnect() flushes held audio into onBinaryPcm(), which moves the
        // phase only out of loading, so that block cannot revive the reading.
        setState({});
        (void)m_client->disconnect();
    });
}

ChatTtsService::~ChatTtsService()
{
    // The player is only referenced, and its callback captures this, so the callback has to be
    // removed before the members go.
    m_player.removePlaybackEndedListener(this);
    m_client->setListener(nullptr);
}

QString ChatTtsService::speakableText(const QString &text)
{
    // The lazy match ends at the first "/>" and may span line breaks. "Hi <source-icon id=1/>
    // there" becomes "Hi  there": both inner spaces stay, only the ends are trimmed.
    static const QRegularExpression sourceIcon(QStringLiteral("<source-icon\\b[\\s\\S]*?\\/>"), QRegularExpression::CaseInsensitiveOption);
    QString cleaned = text;
    cleaned.remove(sourceIcon);
    return cleaned.trimmed();
}

void ChatTtsService::setState(ChatTtsState state)
{
    // Setting an equal state is silent, so a stop while already idle emits nothing.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

void ChatTtsService::applyDefaultVoice(int platform, const QString &voiceId)
{
    const QString id = voiceId.trimmed();
    // Returning here leaves the platform alone too, so the id and its platform stay a matching
    // pair.
    if (id.isEmpty())
        return;
    m_voiceId = id;
    m_voicePlatform = platform;
}

void ChatTtsService::syncFromModelSettings(const ModelSettingsData &settings)
{
    if (const std::optional<TtsVoiceSelection> voice = settings.ttsSelectedVoice())
        applyDefaultVoice(voice->platform, voice->voiceId);
}

QCoro::Task<> ChatTtsService::playText(QString messageId, QString text)
{
    const QString speakable = speakableText(text);
    // A reply made only of tags is dropped before queuing, so a reading in progress goes on.
    if (speakable.isEmpty())
        co_return;
    QPointer<ChatTtsService> self(this);
    QCoro::Task<bool> queued = m_queue.run([this, self, messageId, speakable]() -> QCoro::Task<> {
        // The state is examined when the job runs, not when playText() was called, so it reflects
        // the jobs finished before this one.
        if (m_state.isActiveFor(messageId)) {
            co_await stopWork(); // asking again for the reply being read turns it off
            co_return;
        }
        if (m_state.phase != ChatTtsPhase::idle)
            co_await stopWork();
        if (!self)
            co_return;
        // Read after the stopWork() above, which raises the counter itself: from 4 it goes to 5,
        // and 5 is what this reading must hold. A value taken earlier would look overtaken at
        // once.
        const quint64 generation = m_stopGeneration;
        co_await ensureDefaultVoice();
        if (self && generation == m_stopGeneration) {
            QCoro::Task<> reading = readOut(messageId, generation, speakable);
            co_await std::move(reading);
        }
    });
    co_await std::move(queued);
}

QCoro::Task<> ChatTtsService::readOut(QString messageId, quint64 generation, QString text)
{
    QPointer<ChatTtsService> self(this);
    // self is tested first, so m_stopGeneration is not read once the service is gone.
    const auto overtaken = [&] { return !self || generation != m_stopGeneration; };
    // Published before the first wait, so isActiveFor() already recognises the reply while it is
    // being prepared.
    setState({ ChatTtsPhase::loading, messageId });
    co_await m_bridge.interrupt();
    if (overtaken())
        co_return;
    co_await sleepFor(m_clock, settleBeforeConnectMs);
    if (overtaken())
        co_return;
    m_bridgeGeneration = m_bridge.beginPlaybackSession(messageId);
    m_heardAudio = m_heardFinish = false;
    co_await m_client->disconnect();
    if (overtaken())
        co_return;
    const bool connected = co_await m_client->connect();
    if (overtaken())
        co_return;
    if (connected)
        m_client->sendTtsText(m_voicePlatform, text, m_voiceId);
    else
        setState({}); // the failure was reported to onError, which queues a stop
}

QCoro::Task<> ChatTtsService::stopWork()
{
    // Raised before the first wait, so a readOut() suspended anywhere gives up at its next check.
    // The -1 must also precede disconnect(), whose flush can still hand over a last block.
    ++m_stopGeneration;
    m_bridgeGeneration = -1; // audio and flags still arriving are ignored
    QPointer<ChatTtsService> self(this);
    co_await m_bridge.interrupt();
    if (!self)
        co_return;
    co_await m_client->disconnect();
    // Idle comes last: until the sound is interrupted and the socket closed, the reply still
    // counts as active.
    if (self)
        setState({});
}

QCoro::Task<> ChatTtsService::stop()
{
    QCoro::Task<bool> queued = m_queue.run([this] { return stopWork(); });
    co_await std::move(queued);
}

std::optional<QString> ChatTtsService::readingMessageId() const
{
    return m_state.phase == ChatTtsPhase::idle ? std::nullopt : m_state.messageId;
}

// For synchronous callbacks, which cannot await the stop.
void ChatTtsService::queueStop()
{
    (void)stop();
}

QCoro::Task<> ChatTtsService::ensureDefaultVoice()
{
    // With no loader or no result the reading still goes ahead: the voice id stays empty and
    // textRequestFrame() leaves it out.
    if (!m_voiceId.isEmpty() || !m_loadDefaultVoice)
        co_return;
    if (m_voiceLoad) {
        // A copy is awaited because the loading call resets m_voiceLoad before it resolves the
        // completion.
        const Completion<Done> inFlight = *m_voiceLoad;
        co_await inFlight;
        co_return;
    }
    const Completion<Done> load;
    m_voiceLoad = load;
    QPointer<ChatTtsService> self(this);
    std::optional<TtsVoiceSelection> voice;
    try {
        voice = co_await m_loadDefaultVoice();
        if (!voice)
            qWarning("[ChatTtsService] load default voice failed: no voice in the model settings");
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("[ChatTtsService] load default voice failed: ") + QString::fromUtf8(error.what());
    }
    // The voice is stored and m_voiceLoad cleared before resolving, so waiters resume with the
    // result in place. After a failure both are empty, and the next reading tries the load again.
    if (self) {
        if (voice)
            applyDefaultVoice(voice->platform, voice->voiceId);
        m_voiceLoad.reset();
    }
    // Reached after a caught exception or the service's destruction as well, so waiters are not
    // left hanging.
    load.resolve(Done {});
}

void ChatTtsService::onBinaryPcm(const QByteArray &pcm)
{
    m_heardAudio = m_heardAudio || !pcm.isEmpty();
    m_bridge.onBinaryPcm(pcm, m_bridgeGeneration);
    // The first block counts as the start of playing even when no START flag has come.
    if (m_state.phase == ChatTtsPhase::loading)
        setState({ ChatTtsPhase::playing, m_state.messageId });
}

void ChatTtsService::onTtsFlag(const CommonTtsFlagData &flag)
{
    const QString value = flag.finishFlag.value_or(QString()).toUpper();
    if (value == QLatin1String("START") && m_state.phase == ChatTtsPhase::loading)
        setState({ ChatTtsPhase::playing, m_state.messageId });
    // Remembered so that a later close by the server is taken as the normal end, not as a broken
    // synthesis.
    if (value.trimmed() == QLatin1String("FINISH"))
        m_heardFinish = true;
    // A synthesis that finished without any audio has no sound whose end would bring us back.
    if (value.trimmed() == QLatin1String("FINISH") && !m_heardAudio && m_state.phase != ChatTtsPhase::idle) {
        queueStop();
        return;
    }
    (void)m_bridge.onTtsFlag(flag, m_bridgeGeneration);
}

void ChatTtsService::onConnectionStateChanged(CommonTtsWsState state)
{
    // Only a close from the server's side ends in `disconnected`; our own disconnect ends in `closed`.
    if (state != CommonTtsWsState::disconnected || m_state.phase == ChatTtsPhase::idle || m_heardFinish)
        return;
    qWarning("[ChatTtsService] error: the synthesis closed before its end");
    // Without audio there is no playback end to wait for, so the stop is queued here.
    if (!m_heardAudio) {
        queueStop();
        return;
    }
    // What arrived plays out; its end brings the reader back to idle.
    m_heardFinish = true;
    (void)m_bridge.onTtsFlag({ QStringLiteral("FINISH") }, m_bridgeGeneration);
}

void ChatTtsService::onError(const QString &message)
{
    qWarning().noquote() << QStringLiteral("[ChatTtsService] error: ") + message;
    queueStop();
}

} // namespace vexo
