#pragma once

#include <QString>

#include <optional>

namespace vexo {

// Names and keys an upload derives from its caller's file name, path and user.
namespace upload_names {

inline const QString kChatPrefix = QStringLiteral("quarnasst/quarn/chat");
inline const QString kMeetingAudioPrefix = QStringLiteral("quarnasst/quarn/meeting");
inline const QString kSchedulePrefix = QStringLiteral("quarnasst/quarn/schedule");
inline const QString kMemoryPrefix = QStringLiteral("quarnasst/quarn/memory");
inline const QString kOnboardingPrefix = QStringLiteral("quarnasst/quarn/onboarding");
inline const QString kAvatarPrefix = QStringLiteral("quarnasst/zelt/avatar");
// The folder of one meeting's offline gap audio.
[[nodiscard]] QString backfillPrefix(const QString &meetingId);

// Every UTF-16 unit outside ASCII letters, digits, "_", "." and "-" becomes one "_".
[[nodiscard]] QString safeName(const QString &fileName);
// SHA-256 over the text's UTF-8 bytes, lower-case hex, first 16 characters.
[[nodiscard]] QString hashSlug(const QString &text);
// The trimmed stable key when it is not blank; else the slug of "<userId>|<filePath>|<fileName>".
[[nodiscard]] QString resumeKey(const std::optional<QString> &stableUploadKey, const QString &userId,
                                const QString &filePath, const QString &fileName);
// "<prefix>/<userId>/<stem>_<safe name>": the stem is the resume key's slug for a stable key, else nowMs.
[[nodiscard]] QString objectKey(const QString &ossPrefix, const QString &userId,
                                const std::optional<QString> &stableUploadKey, const QString &resumeKey,
                                const QString &fileName, qint64 nowMs);
// The endpoint trimmed, without "https://" or "http://", cut before its first "/".
[[nodiscard]] QString ossEndpointHost(const QString &endpoint);
// "https://<bucket>.<host>/<key>": the object's unsigned reference.
[[nodiscard]] QString objectUrl(const QString &bucket, const QString &host, const QString &objectKey);

// Bucket and key of a stored object reference: "https://<bucket>.<host>/<key>" (query ignored) or
// the older "aliyun://<bucket>/<key>"; none for anything else.
struct ObjectReference
{
    QString bucket;
    QString key;
};
[[nodiscard]] std::optional<ObjectReference> parseObjectReference(const QString &reference);
[[nodiscard]] bool isLegacyObjectReference(const QString &reference);

} // namespace upload_names

} // namespace vexo
