/*
 * Finds an address the player can seek in. A local file, or a URL whose store answers a range
 * request, is returned as it came; otherwise the recording is downloaded into a temporary folder
 * and the copy's address is returned. The free function puts the service's address lookup in front
 * of that choice.
 */
#include "services/meeting/meeting_audio_source.h"

#include "network/http_manager.h"
#include "services/meeting/meeting_service.h"

#include <QDebug>
#include <QTemporaryDir>
#include <QUrl>

namespace vexo {

MeetingAudioSource::MeetingAudioSource(HttpManager &http)
    : m_http(http)
{
}

// Destroying the QTemporaryDir deletes the copies, so their addresses work only while this object
// lives.
MeetingAudioSource::~MeetingAudioSource() = default;

QCoro::Task<std::optional<QString>> MeetingAudioSource::playable(QString url)
{
    // Keeps the object and its folder alive across the waits; it must therefore already be owned
    // by a shared_ptr.
    const std::shared_ptr<MeetingAudioSource> self = shared_from_this();
    const QUrl address(url);
    if (address.isLocalFile())
        co_return url;
    // The first byte only: a store that serves ranges answers 206 with one byte; one that ignores
    // the range starts the whole object, which the one-byte limit cuts off at once.
    HttpGetArgs probe;
    probe.options.emplace();
    probe.options->headers.append({QStringLiteral("Range"), QStringLiteral("bytes=0-0")});
    probe.options->responseType = HttpResponseType::bytes;
    probe.options->maxBodyBytes = 1;
    probe.skipCommonHeaders = true;
    // Named tasks: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<HttpResult> probing = m_http.get(url, std::move(probe));
    const HttpResult probed = co_await std::move(probing);
    // Any other outcome, a failed probe included, goes on to the copy instead of giving up.
    if (probed.ok() && probed.response->statusCode == 206)
        co_return url;

    qInfo().noquote() << QStringLiteral("[MeetingAudio] the store does not answer ranges (%1); copying the recording")
                             .arg(probed.ok() ? QString::number(probed.response->statusCode) : probed.error->describe());
    if (!m_copies)
        m_copies = std::make_unique<QTemporaryDir>();
    if (!m_copies->isValid()) {
        qWarning().noquote() << "[MeetingAudio] no folder for a local copy of the recording";
        co_return std::nullopt;
    }
    // The counter gives each copy its own name, recording-1, then recording-2, so a new download
    // does not overwrite one still playing.
    const QString path = m_copies->filePath(QStringLiteral("recording-%1").arg(++m_copied));
    QCoro::Task<HttpResult> copying = m_http.download(url, path);
    const HttpResult copied = co_await std::move(copying);
    if (!copied.ok() || copied.response->statusCode != 200) {
        qWarning().noquote() << "[MeetingAudio] the recording could not be copied: "
                                    + (copied.ok() ? QString::number(copied.response->statusCode) : copied.error->describe());
        co_return std::nullopt;
    }
    co_return QUrl::fromLocalFile(path).toString();
}

QCoro::Task<AudioUrlResult> playableRecordingAddress(std::shared_ptr<MeetingService> service,
                                                     std::shared_ptr<MeetingAudioSource> source, QString recordingPathOrUrl)
{
    QCoro::Task<AudioUrlResult> resolving = service->resolveAudioUrl(std::move(recordingPathOrUrl));
    AudioUrlResult resolved = co_await std::move(resolving);
    if (resolved.url && !resolved.url->isEmpty()) {
        QCoro::Task<std::optional<QString>> choosing = source->playable(*resolved.url);
        // Without a playable address this clears the url, while the rest of the result stays as
        // the service gave it.
        resolved.url = co_await std::move(choosing);
    }
    co_return resolved;
}

} // namespace vexo
