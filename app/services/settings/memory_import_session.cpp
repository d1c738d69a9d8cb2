/*
 * Runs an import from its material to a final answer. Each process method takes a new generation
 * as its token, uploads the material if it is a file or a recording, starts the job on the server
 * and passes the first answer to follow, which polls until an outcome is known. The token is
 * compared again after waits, because the generation may have moved on meanwhile. The session must
 * outlive its running tasks, since they read its members when they resume.
 */
#include "services/settings/memory_import_session.h"

#include "services/settings/settings_extras_repository.h"
#include "services/speech/pcm_audio_format.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace vexo {

namespace {

// Suspends the caller without blocking the event loop. The timer lives in the coroutine frame, so
// it stays alive until it fires.
QCoro::Task<> pause(std::chrono::milliseconds interval)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(interval);
    co_await timer;
}

} // namespace

MemoryImportSession::MemoryImportSession(SettingsExtrasRepository &repository, Upload upload, Options options)
    : m_repository(repository), m_upload(std::move(upload)), m_options(options)
{
}

MemoryImportSession::MemoryImportSession(SettingsExtrasRepository &repository, Upload upload)
    : MemoryImportSession(repository, std::move(upload), Options{})
{
}

QString MemoryImportSession::contentTypeOf(const QString &fileName)
{
    const QString lowered = fileName.toLower();
    if (lowered.endsWith(QLatin1String(".pdf")))
        return QStringLiteral("application/pdf");
    if (lowered.endsWith(QLatin1String(".md")) || lowered.endsWith(QLatin1String(".markdown")))
        return QStringLiteral("text/markdown");
    return QStringLiteral("text/plain");
}

QByteArray MemoryImportSession::wavOf(const QByteArray &pcm)
{
    // At 16,000 samples of two bytes each, one second of sound is 32,000 bytes after the header.
    return pcm16LeToWav(pcm, 16'000);
}

// Shared last stage of the three process methods. It checks the token first, since the caller has
// just awaited the server, and then settles at once if the first answer is already final.
QCoro::Task<MemoryImportSession::Answer> MemoryImportSession::follow(int token,
                                                                     std::optional<MemoryImportProcessResult> started)
{
    if (!isActive(token))
        co_return Answer{Outcome::abandoned, std::nullopt};
    // Without a session id there is nothing to poll for, so such an answer fails even if its
    // status is success.
    if (!started || started->sessionId.isEmpty() || started->status == MemoryImportJobStatus::failed)
        co_return Answer{Outcome::failed, std::nullopt};
    if (started->status == MemoryImportJobStatus::success)
        co_return Answer{Outcome::done, std::move(started)};
    const QString sessionId = started->sessionId;
    // A job the server never finishes must not keep the page waiting for ever.
    for (int poll = 0; poll < m_options.maxPolls; ++poll) {
        QCoro::Task<> waiting = pause(m_options.pollInterval);
        co_await std::move(waiting);
        // Checked before asking, so a job abandoned during the pause sends no further status
        // request.
        if (!isActive(token))
            co_return Answer{Outcome::abandoned, std::nullopt};
        QCoro::Task<std::optional<MemoryImportProcessResult>> asking = m_repository.importMemoryStatus(sessionId);
        std::optional<MemoryImportProcessResult> status = co_await std::move(asking);
        // The job may also have been abandoned while the request was under way; its answer is then
        // dropped whatever it says.
        if (!isActive(token))
            co_return Answer{Outcome::abandoned, std::nullopt};
        // A poll without an answer does not fail the job, but it uses up one of the allowed polls,
        // so repeated failures still end in a timeout.
        if (!status)
            continue;
        if (status->status == MemoryImportJobStatus::success)
            co_return Answer{Outcome::done, std::move(status)};
        if (status->status == MemoryImportJobStatus::failed)
            co_return Answer{Outcome::failed, std::nullopt};
    }
    co_return Answer{Outcome::timedOut, std::nullopt};
}

QCoro::Task<MemoryImportSession::Answer> MemoryImportSession::processText(QString text)
{
    // Taken before the first wait, so starting this job makes an earlier one inactive straight
    // away.
    const int token = ++m_generation;
    SettingsExtrasRepository::MemoryImportMaterial material;
    material.text = text.trimmed();
    QCoro::Task<std::optional<MemoryImportProcessResult>> starting =
        m_repository.importMemoryProcess(QStringLiteral("paste"), std::move(material));
    std::optional<MemoryImportProcessResult> started = co_await std::move(starting);
    QCoro::Task<Answer> following = follow(token, std::move(started));
    co_return co_await std::move(following);
}

QCoro::Task<MemoryImportSession::Answer> MemoryImportSession::processFile(QString path, QString fileName,
                                                                          std::function<void()> onUploaded)
{
    // Even a call refused below has taken a new generation and so ended the previous job.
    const int token = ++m_generation;
    const QFileInfo info(path);
    if (!info.isFile() || !m_upload)
        co_return Answer{Outcome::failed, std::nullopt};
    // A file of exactly the limit passes; one byte more is refused.
    if (info.size() > m_options.maxFileBytes)
        co_return Answer{Outcome::fileTooLarge, std::nullopt};
    const QString contentType = contentTypeOf(fileName);
    QCoro::Task<QString> uploading = m_upload(contentType, fileName, path);
    // The address is trimmed, so an answer of nothing but whitespace counts as a failed upload.
    const QString address = (co_await std::move(uploading)).trimmed();
    if (!isActive(token))
        co_return Answer{Outcome::abandoned, std::nullopt};
    if (address.isEmpty())
        co_return Answer{Outcome::failed, std::nullopt};
    // Runs after the token check and before the server is asked to process the file, so an
    // abandoned job never reports its upload.
    if (onUploaded)
        onUploaded();
    SettingsExtrasRepository::MemoryImportMaterial material;
    material.fileUrl = address;
    material.fileName = fileName;
    material.contentType = contentType;
    QCoro::Task<std::optional<MemoryImportProcessResult>> starting =
        m_repository.importMemoryProcess(QStringLiteral("file"), std::move(material));
    std::optional<MemoryImportProcessResult> started = co_await std::move(starting);
    QCoro::Task<Answer> following = follow(token, std::move(started));
    co_return co_await std::move(following);
}

QCoro::Task<MemoryImportSession::Answer> MemoryImportSession::processVoice(QByteArray pcm)
{
    const int token = ++m_generation;
    if (pcm.isEmpty() || !m_upload)
        co_return Answer{Outcome::failed, std::nullopt};
    // Private to this user (0600) and removed when the file object goes, on every path out.
    QTemporaryFile wav(QDir::tempPath() + QStringLiteral("/memory_import_XXXXXX.wav"));
    // The header adds 44 bytes, so 32,000 bytes of samples must write 32,044; a short write, for
    // example on a full disk, fails here. The flush matters because the uploader opens the file by
    // its path and would not see data still in the buffer.
    if (!wav.open() || wav.write(wavOf(pcm)) != 44 + pcm.size() || !wav.flush())
        co_return Answer{Outcome::failed, std::nullopt};
    const QString fileName =
        QStringLiteral("memory_voice_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".wav");
    // The temporary file object stays in the coroutine frame during the upload, so the path
    // remains valid until the uploader has finished.
    QCoro::Task<QString> uploading = m_upload(QStringLiteral("audio/wav"), fileName, wav.fileName());
    const QString address = (co_await std::move(uploading)).trimmed();
    if (!isActive(token))
        co_return Answer{Outcome::abandoned, std::nullopt};
    if (address.isEmpty())
        co_return Answer{Outcome::failed, std::nullopt};
    SettingsExtrasRepository::MemoryImportMaterial material;
    material.audioUrl = address;
    QCoro::Task<std::optional<MemoryImportProcessResult>> starting =
        m_repository.importMemoryProcess(QStringLiteral("voice"), std::move(material));
    std::optional<MemoryImportProcessResult> started = co_await std::move(starting);
    QCoro::Task<Answer> following = follow(token, std::move(started));
    co_return co_await std::move(following);
}

// Neither takes nor checks a generation, so abandoning a job does not suppress the answer to a
// confirmation.
QCoro::Task<std::optional<MemoryImportConfirmResult>> MemoryImportSession::confirm(QStringList selectedIds,
                                                                                  QString sessionId)
{
    QCoro::Task<std::optional<MemoryImportConfirmResult>> confirming =
        m_repository.importMemoryConfirm(std::move(selectedIds), std::move(sessionId));
    co_return co_await std::move(confirming);
}

} // namespace vexo
