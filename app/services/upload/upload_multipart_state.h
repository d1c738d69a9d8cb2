#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

class PreferenceStore;

// One finished part of a multipart upload; the ETag as the store returned it (quotes kept).
struct OssMultipartPart
{
    int number = 0;
    QString etag;
    friend bool operator==(const OssMultipartPart &, const OssMultipartPart &) = default;
};

// One multipart upload in progress, with the size and modification time of the file it was
// started from: a file that changed since never resumes onto the old parts.
struct OssMultipartPersistedState
{
    QString uploadId;
    QString objectKey;
    qint64 partSize = 0;
    QList<OssMultipartPart> parts; // ascending part numbers
    qint64 fileSize = 0;
    qint64 fileModifiedMs = 0;

    [[nodiscard]] QByteArray toJsonText() const;
    // None when the text is not an object, uploadId or objectKey is empty or partSize below 1.
    // Parts that are not objects, have an empty "e" or an "n" below 1 are dropped.
    [[nodiscard]] static std::optional<OssMultipartPersistedState> fromJsonText(const QByteArray &text);
    // Whether this state belongs to the file as it is now.
    [[nodiscard]] bool matchesFile(qint64 size, qint64 modifiedMs) const
    {
        return fileSize == size && fileModifiedMs == modifiedMs;
    }
    friend bool operator==(const OssMultipartPersistedState &, const OssMultipartPersistedState &) = default;
};

// Resume states in the shared preferences under "upload_mpu_v1_" + the trimmed resume key; one per
// key. A blank key does nothing. UI thread only.
class UploadMultipartStateStore
{
public:
    static inline const QString kKeyPrefix = QStringLiteral("upload_mpu_v1_");

    explicit UploadMultipartStateStore(PreferenceStore &prefs) : m_prefs(prefs) {}

    [[nodiscard]] std::optional<OssMultipartPersistedState> load(const QString &resumeKey) const;
    // None deletes the entry.
    void save(const QString &resumeKey, const std::optional<OssMultipartPersistedState> &state);

private:
    PreferenceStore &m_prefs;
};

} // namespace vexo
