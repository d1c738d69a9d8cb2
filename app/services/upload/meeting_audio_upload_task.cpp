/*
 * Holds the rules for changing an import task and for carrying it across restarts. copyWith
 * applies a set of optional changes to a copy, toJson and fromJson translate one task, and the
 * store reads and writes a user's whole list as one compact JSON array under a key ending in the
 * user id. Reading is lenient: missing or mistyped values fall back to defaults, so an unreadable
 * entry costs its fields and not the rest of the list.
 */
#include "services/upload/meeting_audio_upload_task.h"

#include "common/preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace vexo {

namespace {

// Serves both directions, writing and reading. The names end up in the preference store, so a
// renamed one would no longer be recognised in stored tasks and would read as "uploading".
constexpr std::pair<MeetingAudioUploadPhase, const char *> kPhaseNames[] = {
    {MeetingAudioUploadPhase::uploading, "uploading"},
    {MeetingAudioUploadPhase::registering, "registering"},
    {MeetingAudioUploadPhase::failed, "failed"},
    {MeetingAudioUploadPhase::done, "done"},
};

// A missing key, a value that is not a string and an empty string all come back as absent,
// matching audioTaskPutOptional, which writes none of these.
std::optional<QString> audioTaskOptionalText(const QJsonObject &json, const char *key)
{
    const QString text = json.value(QLatin1StringView(key)).toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void audioTaskPutOptional(QJsonObject &json, const char *key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        json.insert(QLatin1StringView(key), *value);
}

} // namespace

QString meetingAudioUploadPhaseName(MeetingAudioUploadPhase phase)
{
    for (const auto &[value, name] : kPhaseNames) {
        if (value == phase)
            return QLatin1StringView(name);
    }
    return QStringLiteral("uploading");
}

// An unknown or missing name becomes uploading, so the restore runs such a task again rather than
// dropping it.
MeetingAudioUploadPhase meetingAudioUploadPhaseFromName(const QString &name)
{
    for (const auto &[value, text] : kPhaseNames) {
        if (name == QLatin1StringView(text))
            return value;
    }
    return MeetingAudioUploadPhase::uploading;
}

// An absent field in the change means "keep", which is why resetting an optional needs the
// separate clear flags. The original is left untouched.
MeetingAudioUploadTask MeetingAudioUploadTask::copyWith(const MeetingAudioUploadTaskChange &change) const
{
    MeetingAudioUploadTask next = *this;
    if (change.phase)
        next.phase = *change.phase;
    if (change.progress)
        next.progress = *change.progress;
    if (change.errorMessage)
        next.errorMessage = change.errorMessage;
    if (change.ossRef)
        next.ossRef = change.ossRef;
    if (change.groupId)
        next.groupId = change.groupId;
    if (change.cloudFileId)
        next.cloudFileId = change.cloudFileId;
    if (change.cloudExist)
        next.cloudExist = *change.cloudExist;
    if (change.cloudCompleteDone)
        next.cloudCompleteDone = *change.cloudCompleteDone;
    // The clear flags come after the assignments and therefore win: a change with both
    // errorMessage and clearError set ends without a message.
    if (change.clearError)
        next.errorMessage.reset();
    if (change.clearOssRef)
        next.ossRef.reset();
    // The four fields describe one reservation and are reset together; a leftover cloudExist or
    // cloudCompleteDone would make the next run skip steps for a group it no longer has.
    if (change.clearCloudFields) {
        next.groupId.reset();
        next.cloudFileId.reset();
        next.cloudExist = false;
        next.cloudCompleteDone = false;
    }
    return next;
}

// Empty texts, an invalid date and false flags are left out; fromJson restores each as its
// default, so nothing is lost by it.
QJsonObject MeetingAudioUploadTask::toJson() const
{
    QJsonObject json;
    const auto putText = [&json](const char *key, const QString &value) {
        if (!value.isEmpty())
            json.insert(QLatin1StringView(key), value);
    };
    putText("id", id);
    putText("fileName", fileName);
    putText("filePath", filePath);
    // Converted to UTC and written with milliseconds, the format fromJson parses.
    if (createdAt.isValid())
        json.insert(QStringLiteral("createdAt"), createdAt.toUTC().toString(Qt::ISODateWithMs));
    putText("fingerprint", fingerprint);
    json.insert(QStringLiteral("progress"), progress);
    json.insert(QStringLiteral("phase"), meetingAudioUploadPhaseName(phase));
    audioTaskPutOptional(json, "errorMessage", errorMessage);
    audioTaskPutOptional(json, "ossRef", ossRef);
    audioTaskPutOptional(json, "groupId", groupId);
    audioTaskPutOptional(json, "cloudFileId", cloudFileId);
    if (cloudExist)
        json.insert(QStringLiteral("cloudExist"), true);
    if (cloudCompleteDone)
        json.insert(QStringLiteral("cloudCompleteDone"), true);
    return json;
}

MeetingAudioUploadTask MeetingAudioUploadTask::fromJson(const QJsonObject &json, const QDateTime &now)
{
    MeetingAudioUploadTask task;
    task.id = json.value(QStringLiteral("id")).toString();
    task.fileName = json.value(QStringLiteral("fileName")).toString();
    task.filePath = json.value(QStringLiteral("filePath")).toString();
    const QDateTime created = QDateTime::fromString(json.value(QStringLiteral("createdAt")).toString(), Qt::ISODateWithMs);
    // A missing or unreadable date is replaced by the caller's current time, so createdAt is valid
    // whenever now is.
    task.createdAt = created.isValid() ? created.toUTC() : now.toUTC();
    task.fingerprint = json.value(QStringLiteral("fingerprint")).toString();
    const QJsonValue progress = json.value(QStringLiteral("progress"));
    task.progress = progress.isDouble() ? progress.toDouble() : 0.0;
    task.phase = meetingAudioUploadPhaseFromName(json.value(QStringLiteral("phase")).toString());
    task.errorMessage = audioTaskOptionalText(json, "errorMessage");
    task.ossRef = audioTaskOptionalText(json, "ossRef");
    task.groupId = audioTaskOptionalText(json, "groupId");
    task.cloudFileId = audioTaskOptionalText(json, "cloudFileId");
    // Only a JSON true counts; 1 or the string "true" reads as false, and the step concerned is
    // then not skipped.
    task.cloudExist = json.value(QStringLiteral("cloudExist")) == QJsonValue(true);
    task.cloudCompleteDone = json.value(QStringLiteral("cloudCompleteDone")) == QJsonValue(true);
    return task;
}

// A blank user id, no stored value and text that is not a JSON array all give an empty list, with
// no error reported.
QList<MeetingAudioUploadTask> MeetingAudioUploadTaskStore::load(const QString &userId, const QDateTime &now) const
{
    const QString user = userId.trimmed();
    if (user.isEmpty())
        return {};
    const std::optional<QString> raw = m_prefs.getString(kKeyPrefix + user);
    if (!raw || raw->isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(raw->toUtf8());
    QList<MeetingAudioUploadTask> tasks;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            continue;
        MeetingAudioUploadTask task = MeetingAudioUploadTask::fromJson(element.toObject(), now);
        // Finished tasks are filtered here as well as in save(), so one found in the stored text
        // does not come back.
        if (task.phase != MeetingAudioUploadPhase::done)
            tasks.append(std::move(task));
    }
    return tasks;
}

// Replaces the user's stored list as a whole, so callers must pass every task they want to keep. A
// blank user id writes nothing.
void MeetingAudioUploadTaskStore::save(const QString &userId, const QList<MeetingAudioUploadTask> &tasks)
{
    const QString user = userId.trimmed();
    if (user.isEmpty())
        return;
    QJsonArray array;
    for (const MeetingAudioUploadTask &task : tasks) {
        if (task.phase != MeetingAudioUploadPhase::done)
            array.append(task.toJson());
    }
    // An empty list removes the key instead of storing "[]"; this is also the outcome when every
    // task is done.
    if (array.isEmpty()) {
        m_prefs.remove(kKeyPrefix + user);
        return;
    }
    m_prefs.setString(kKeyPrefix + user, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

} // namespace vexo
