#pragma once

#include "services/settings/memory_import_models.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vexo {

class SettingsExtrasRepository;

// The import jobs of one memory import page: hands a file, a recording or a text to the server,
// follows the job until it is done and confirms the chosen items. Every job takes a new generation;
// abandoning (or starting another job) makes every later step of the old one end quietly, so a late
// answer of a job the user left never reaches the page. UI thread only.
class MemoryImportSession
{
public:
    // Puts a local file into the memory folder of the object store; the stored object's address,
    // or empty on failure.
    using Upload = std::function<QCoro::Task<QString>(QString contentType, QString fileName, QString path)>;

    struct Options
    {
        std::chrono::milliseconds pollInterval{3000};
        // Status polls before the job counts as timed out: five minutes at the usual interval.
        int maxPolls = 100;
        // What the memory folder takes in one file.
        qint64 maxFileBytes = 20LL * 1024 * 1024;
    };

    enum class Outcome { done, failed, abandoned, fileTooLarge, timedOut };
    struct Answer
    {
        Outcome outcome = Outcome::failed;
        std::optional<MemoryImportProcessResult> result; // only when done
    };

    MemoryImportSession(SettingsExtrasRepository &repository, Upload upload, Options options);
    MemoryImportSession(SettingsExtrasRepository &repository, Upload upload);

    // "application/pdf", "text/markdown" for .md and .markdown, else "text/plain"; any case.
    [[nodiscard]] static QString contentTypeOf(const QString &fileName);
    // The canonical 44-byte header of 16 kHz mono 16-bit PCM, then the samples.
    [[nodiscard]] static QByteArray wavOf(const QByteArray &pcm);

    // Ends the job in flight: its later steps do nothing.
    void abandon() { ++m_generation; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] const Options &options() const { return m_options; }

    QCoro::Task<Answer> processText(QString text);
    // A file above the size bound is refused before anything is sent. onUploaded runs once the
    // file is in the object store, while the job is still the current one.
    QCoro::Task<Answer> processFile(QString path, QString fileName, std::function<void()> onUploaded = {});
    // Written to a private temporary file for the upload, removed afterwards whatever happens.
    QCoro::Task<Answer> processVoice(QByteArray pcm);
    QCoro::Task<std::optional<MemoryImportConfirmResult>> confirm(QStringList selectedIds, QString sessionId);

private:
    [[nodiscard]] bool isActive(int token) const { return token == m_generation; }
    QCoro::Task<Answer> follow(int token, std::optional<MemoryImportProcessResult> started);

    SettingsExtrasRepository &m_repository;
    Upload m_upload;
    Options m_options;
    int m_generation = 0;
};

} // namespace vexo
