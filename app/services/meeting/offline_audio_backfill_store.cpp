/*
 * Keeps stretches of meeting audio on disk, one folder per meeting, with the PCM files under pcm/
 * and an index.json that lists them with their time ranges. Audio comes in as bytes or as a
 * finished part file, is put in place first and only then listed in the index through record().
 * Reads go through loadOrRebuild(), which makes a new index from the file names when the old one
 * is missing or unreadable. Folder paths are worked out anew from the disk, since an index found
 * there decides which folder belongs to a meeting id.
 */
#include "services/meeting/offline_audio_backfill_store.h"

#include "common/app_folders.h"
#include "common/clock.h"
#include "services/meeting/meeting_ws_protocol.h"
#include "services/meeting/offline_audio_store_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QUuid>
#include <QtDebug>

#include <algorithm>
#include <tuple>

namespace vexo {

using namespace offline_audio_names;

namespace {

constexpr auto kRootName = "meeting_offline_audio";
constexpr auto kIndexName = "index.json";
// A gap still being written is named by its start time plus this suffix; loadOrRebuild() lists
// only .pcm files and so passes it over.
constexpr auto kPartSuffix = ".part";
constexpr auto kBadIndexPrefix = "index.json.bad-";
// Marks an index whose times are all milliseconds; older indexes may hold seconds.
constexpr auto kFormatKey = "format";
constexpr auto kOwnerKey = "owner";
// Audio of an earlier meeting whose id was issued again; a hidden folder, so no listing finds it.
constexpr auto kSetAsideFolder = ".set_aside";
constexpr int kFormatMs = 2;

// Old builds stored short gaps in seconds; a range under a minute can only be one of those when
// the index predates the format mark.
constexpr qint64 kLegacySecondsBelowMs = 60'000;

// Only leading spaces are halved, so 8 become 4. Line breaks inside JSON strings are escaped, so
// the spaces that open a line are always indentation and no value is changed.
QString indentTwo(const QByteArray &fourSpaced)
{
    // QJsonDocument indents by four; the index is written with two.
    QString out;
    const QList<QByteArray> lines = fourSpaced.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ')
            ++spaces;
        out += QString(spaces / 2, QLatin1Char(' ')) + QString::fromUtf8(line.mid(spaces));
        if (i + 1 < lines.size())
            out += QLatin1Char('\n');
    }
    return out;
}

// Three results are possible: a cache, an error, or neither, when the JSON is valid but its top
// level is not an object. Callers have to test both fields.
struct ReadOutcome
{
    std::optional<OfflineAudioMeetingCache> cache;
    QString error;
};

std::optional<qint64> numberOrAbsent(const QJsonObject &o, const char *key, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return 0;
    if (!v.isDouble()) {
        *error = QStringLiteral("%1 is not a number").arg(QLatin1String(key));
        return std::nullopt;
    }
    return static_cast<qint64>(v.toDouble());
}

// Missing and null give empty text with *present false, so the caller can tell an absent key from
// a blank one.
std::optional<QString> textOrAbsent(const QJsonObject &o, const char *key, QString *error, bool *present)
{
    const QJsonValue v = o.value(QLatin1String(key));
    *present = !(v.isUndefined() || v.isNull());
    if (!*present)
        return QString();
    if (!v.isString()) {
        *error = QStringLiteral("%1 is not text").arg(QLatin1String(key));
        return std::nullopt;
    }
    return v.toString().trimmed();
}

// A meetingId or segment field of the wrong type rejects the whole index, while a segment element
// that is not an object is merely skipped. A missing segments list gives a valid cache with none.
ReadOutcome readIndexFile(const QString &path)
{
    ReadOutcome out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        out.error = parseError.errorString();
        return out;
    }
    if (!doc.isObject())
        return out;
    const QJsonObject root = doc.object();
    OfflineAudioMeetingCache cache;
    bool present = false;
    const auto id = textOrAbsent(root, "meetingId", &out.error, &present);
    if (!id)
        return out;
    cache.meetingId = *id;
    if (const QJsonValue owner = root.value(QLatin1String(kOwnerKey)); owner.isObject()) {
        const QJsonObject o = owner.toObject();
        cache.owner = OfflineAudioOwner{o.value(QLatin1String("userId")).toString(), o.value(QLatin1String("environment")).toString(),
                                        o.value(QLatin1String("gateway")).toString()};
    }
    const bool legacyUnits = root.value(QLatin1String(kFormatKey)).toInt() < kFormatMs;
    const QJsonValue segments = root.value(QLatin1String("segments"));
    if (segments.isArray()) {
        for (const QJsonValue &element : segments.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject s = element.toObject();
            OfflineAudioSegmentMeta meta;
            const auto start = numberOrAbsent(s, "startTime", &out.error);
            const auto end = numberOrAbsent(s, "endTime", &out.error);
            if (!start || !end)
                return out;
            meta.startTime = *start;
            meta.endTime = *end;
            // Example for an old index: start 1700000000 and end 1700000030 differ by 30, so both
            // are taken as seconds and become 1700000000000 and 1700000030000. A difference of
            // 90000 is left as milliseconds, and empty or reversed ranges are not touched.
            if (legacyUnits && meta.endTime - meta.startTime > 0 && meta.endTime - meta.startTime < kLegacySecondsBelowMs) {
                meta.startTime *= 1000;
                meta.endTime *= 1000;
            }
            const auto path = textOrAbsent(s, "localPcmPath", &out.error, &present);
            if (!path)
                return out;
            meta.localPcmPath = *path;
            const auto oss = textOrAbsent(s, "fileOSSURL", &out.error, &present);
            if (!oss)
                return out;
            if (present)
                meta.fileOSSURL = *oss;
            cache.segments.append(meta);
        }
    }
    out.cache = cache;
    return out;
}

} // namespace

QJsonObject OfflineAudioSegmentMeta::toJson() const
{
    QJsonObject o{{QStringLiteral("startTime"), startTime},
                  {QStringLiteral("endTime"), endTime},
                  {QStringLiteral("localPcmPath"), localPcmPath}};
    // Left out when unset, so that reading it back gives unset again and not an empty URL.
    if (fileOSSURL)
        o.insert(QStringLiteral("fileOSSURL"), *fileOSSURL);
    return o;
}

OfflineAudioBackfillStore::OfflineAudioBackfillStore(QString supportFolder, Clock *clock)
    : m_root(supportFolder + QLatin1Char('/') + QLatin1String(kRootName))
    , m_clock(clock)
{
}

qint64 OfflineAudioBackfillStore::nowMs() const
{
    return m_clock ? m_clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// Refuses blank ids, ids with a path separator and ids made only of dots, since "." and ".." would
// name the root or its parent. Plain ids keep their text as the folder name; ids with other
// characters get a hex name.
std::optional<QString> OfflineAudioBackfillStore::meetingFolderName(const QString &meetingId)
{
    const QString id = meetingId.trimmed();
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return std::nullopt;
    if (id.count(QLatin1Char('.')) == id.size())
        return std::nullopt;
    if (std::all_of(id.cbegin(), id.cend(), isPlainIdChar))
        return id;
    return hexFolderName(id);
}

namespace {

// The meeting id an index names; none when there is no readable index.
std::optional<QString> indexedMeetingId(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(kIndexName);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    ReadOutcome outcome = readIndexFile(path);
    if (!outcome.error.isEmpty() || !outcome.cache)
        return std::nullopt;
    return outcome.cache->meetingId;
}

} // namespace

// Chooses the folder by what is on disk. An existing folder with the id's own name is used unless
// its index names another meeting, in which case the hex name is. If that folder does not exist,
// one under the legacy name is taken when its index names this id. The path returned need not
// exist.
std::optional<QString> OfflineAudioBackfillStore::meetingFolderPath(const QString &meetingId) const
{
    const auto name = meetingFolderName(meetingId);
    if (!name)
        return std::nullopt;
    const QString id = meetingId.trimmed();
    const QString own = m_root + QLatin1Char('/') + *name;
    if (QFileInfo::exists(own)) {
        const auto owner = indexedMeetingId(own);
        // No index or a blank id is no proof of another meeting, so the folder is taken as this
        // one's; a folder just created has no index yet.
        if (!owner || owner->isEmpty() || *owner == id)
            return own;
        // An older build filed another meeting under this plain name.
        return m_root + QLatin1Char('/') + hexFolderName(id);
    }
    const QString legacy = m_root + QLatin1Char('/') + legacyFolderName(id);
    if (legacy != own && indexedMeetingId(legacy) == id)
        return legacy;
    return own;
}

qint64 OfflineAudioBackfillStore::appendToFile(const QString &path, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return 0;
    // Unbuffered, so a refused write is seen here rather than lost in a later flush; the file's
    // size, not the write's answer, tells what reached it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, AppFolders::kPrivateFile))
        return 0;
    const qint64 before = file.size();
    (void)file.write(bytes);
    const qint64 after = file.size();
    file.close();
    // For a 640-byte write that grows the file from 1000 to 1400 bytes the result is 400, and the
    // caller must deal with the other 240. The bound keeps the result in range if the size changed
    // for another reason.
    return qBound(qint64(0), after - before, qint64(bytes.size()));
}

// cleanPath() folds ".." before the comparison, and the added slash keeps a sibling such as
// meeting_offline_audio2 from matching. The root itself does not count as under it.
bool OfflineAudioBackfillStore::isUnderRoot(const QString &path) const
{
    const QString root = QDir::cleanPath(QFileInfo(m_root).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return target.startsWith(root + QLatin1Char('/'));
}

// The file name is the start time alone; recoverInterruptedGaps() reads it back as the start of
// the range, so the two must agree.
std::optional<QString> OfflineAudioBackfillStore::partFilePath(const QString &meetingId, qint64 startMs) const
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/pcm/") + QString::number(startMs) + QLatin1String(kPartSuffix);
}

QString OfflineAudioBackfillStore::unassignedPartFilePath(qint64 startMs) const
{
    return m_root + QLatin1Char('/') + QLatin1String(kUnassignedFolder) + QLatin1Char('/') + QString::number(startMs)
           + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128) + QLatin1String(kPartSuffix);
}

// A blank id means there is nothing to save and counts as success. *error is written on failure
// without a check, so it must not be null.
bool OfflineAudioBackfillStore::saveIndex(const OfflineAudioMeetingCache &cache, QString *error) const
{
    const QString id = cache.meetingId.trimmed();
    if (id.isEmpty())
        return true;
    const auto folder = meetingFolderPath(id);
    if (!folder) {
        *error = QStringLiteral("meeting id refused as a folder name");
        return false;
    }
    return saveIndexIn(*folder, cache, error);
}

// The folder must exist already. QSaveFile writes to a temporary file and replaces the index at
// commit(), so a failed write leaves the previous index as it was.
bool OfflineAudioBackfillStore::saveIndexIn(const QString &folder, const OfflineAudioMeetingCache &cache,
                                            QString *error) const
{
    QJsonArray segments;
    for (const OfflineAudioSegmentMeta &s : cache.segments)
        segments.append(s.toJson());
    // The format mark has to go with converted times: a 30 s range read from an old index is now
    // 30000 ms, and without the mark the next load would multiply it by 1000 again.
    QJsonObject root{{QStringLiteral("meetingId"), cache.meetingId},
                     {QStringLiteral("segments"), segments},
                     {QLatin1String(kFormatKey), kFormatMs}};
    if (cache.owner) {
        root.insert(QLatin1String(kOwnerKey), QJsonObject{{QStringLiteral("userId"), cache.owner->userId},
                                                          {QStringLiteral("environment"), cache.owner->environment},
                                                          {QStringLiteral("gateway"), cache.owner->gateway}});
    }
    const QByteArray text = indentTwo(QJsonDocument(root).toJson(QJsonDocument::Indented)).toUtf8();
    const QString path = folder + QLatin1Char('/') + QLatin1String(kIndexName);
    QSaveFile file(path);
    if (!AppFolders::openPrivate(file)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(text) != text.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    if (QFileInfo(path).size() != text.size()) {
        *error = QStringLiteral("index written short");
        return false;
    }
    return true;
}

// Returns the stored index when it can be read; otherwise builds one from the gap files and saves
// it, so this const method can write to disk. With no gap files, keepEmpty decides between an
// empty cache, which record() asks for, and nullopt.
std::optional<OfflineAudioMeetingCache> OfflineAudioBackfillStore::loadOrRebuild(const QString &folder,
                                                                                 const QString &meetingId,
                                                                                 bool keepEmpty) const
{
    const QString indexPath = folder + QLatin1Char('/') + QLatin1String(kIndexName);
    const bool hasIndex = QFileInfo::exists(indexPath);
    QString error;
    if (hasIndex) {
        ReadOutcome outcome = readIndexFile(indexPath);
        if (outcome.error.isEmpty() && outcome.cache)
            return outcome.cache;
        error = outcome.error.isEmpty() ? QStringLiteral("index is not an object") : outcome.error;
        qWarning().noquote() << "OfflineAudioBackfillStore.load error: " + error;
    }

    // Rebuild from the gap files, whose names carry their ranges.
    OfflineAudioMeetingCache rebuilt{meetingId.trimmed(), {}};
    QList<std::pair<GapFileName, QString>> files;
    const QDir pcm(folder + QStringLiteral("/pcm"));
    for (const QString &name : pcm.entryList({QStringLiteral("*.pcm")}, QDir::Files, QDir::Name)) {
        if (const auto parsed = parseGapFileName(name))
            files.append({*parsed, folder + QStringLiteral("/pcm/") + name});
    }
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) {
        return std::tie(a.first.start, a.first.written) < std::tie(b.first.start, b.first.written);
    });
    // A file name carries neither URL nor owner, so a rebuilt entry has no fileOSSURL and
    // rebuilt.owner stays unset.
    for (const auto &[parsed, path] : files)
        rebuilt.segments.append(OfflineAudioSegmentMeta{parsed.start, parsed.end, path, std::nullopt});
    // Leaves before anything is written, so an unreadable index with no gap files beside it stays
    // in place unchanged.
    if (rebuilt.segments.isEmpty() && !keepEmpty)
        return std::nullopt;
    // The copy has to exist before saveIndexIn() replaces the index; if it cannot be made, the
    // rebuild is given up and the original is not touched here. A copy of the same millisecond is
    // reused.
    if (hasIndex) {
        const QString copy = folder + QLatin1Char('/') + QLatin1String(kBadIndexPrefix) + QString::number(nowMs());
        if (!QFile::exists(copy) && !QFile::copy(indexPath, copy)) {
            qWarning().noquote() << "[MEETING][BACKFILL] cannot keep a copy of the unreadable index " + indexPath;
            return std::nullopt;
        }
        qWarning().noquote() << QStringLiteral("[MEETING][BACKFILL] index unreadable (%1), rebuilt from %2 gap files, copy kept at %3")
                                    .arg(error)
                                    .arg(rebuilt.segments.size())
                                    .arg(copy);
    }
    if (!rebuilt.segments.isEmpty() && !saveIndexIn(folder, rebuilt, &error))
        qWarning().noquote() << "[MEETING][BACKFILL] rebuilt index not saved: " + error;
    return rebuilt;
}

std::optional<QString> OfflineAudioBackfillStore::writableFolder(const QString &meetingId) const
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder || AppFolders::ensuredPrivate(*folder + QStringLiteral("/pcm")).isEmpty())
        return std::nullopt;
    return folder;
}

// Lists a file that is already in place. Loads or rebuilds the index, fills in id and owner where
// they are missing, adds the entry and saves; result.segment is set only after the save, so a
// failed save reports no segment.
OfflineAudioAppendResult OfflineAudioBackfillStore::record(const QString &meetingId,
                                                          const OfflineAudioSegmentMeta &segment)
{
    OfflineAudioAppendResult result;
    const auto folder = writableFolder(meetingId);
    if (!folder) {
        result.error = QStringLiteral("meeting folder unavailable");
        return result;
    }
    OfflineAudioMeetingCache cache = loadOrRebuild(*folder, meetingId, true).value_or(OfflineAudioMeetingCache{});
    if (cache.meetingId.isEmpty())
        cache.meetingId = meetingId.trimmed();
    if (!cache.owner)
        cache.owner = currentOwner();
    // A rebuilt index already lists the file just put in place.
    const bool listed = std::any_of(cache.segments.cbegin(), cache.segments.cend(),
                                    [&](const OfflineAudioSegmentMeta &s) { return s.localPcmPath == segment.localPcmPath; });
    if (!listed)
        cache.segments.append(segment);
    if (!saveIndexIn(*folder, cache, &result.error))
        return result;
    result.segment = segment;
    return result;
}

// Start, end and write time go into the name, which is what loadOrRebuild() relies on when the
// index is lost. Example: 1000_3000_1700000000000.pcm covers 1000 to 3000.
QString OfflineAudioBackfillStore::gapFilePath(const QString &folder, qint64 startTime, qint64 endTime) const
{
    return folder + QStringLiteral("/pcm/") + QStringLiteral("%1_%2_%3.pcm").arg(startTime).arg(endTime).arg(nowMs());
}

// Writes the audio, then lists it. In that order a failure in between leaves no index entry
// without a file, and both failures after the commit remove the file again, so the caller can
// retry.
OfflineAudioAppendResult OfflineAudioBackfillStore::appendSegment(const QString &meetingId, qint64 startTime,
                                                                  qint64 endTime, const QByteArray &pcm)
{
    OfflineAudioAppendResult result;
    if (!meetingFolderName(meetingId)) {
        result.error = QStringLiteral("meeting id refused as a folder name");
        return result;
    }
    const auto folder = writableFolder(meetingId);
    if (!folder) {
        result.error = QStringLiteral("cannot create the meeting folder");
        return result;
    }
    const QString path = gapFilePath(*folder, startTime, endTime);
    QSaveFile file(path);
    if (!AppFolders::openPrivate(file) || file.write(pcm) != pcm.size() || !file.commit()) {
        result.error = file.errorString();
        return result;
    }
    if (QFileInfo(path).size() != pcm.size()) {
        // A .pcm file left behind would be picked up by the next rebuild as if it were complete.
        QFile::remove(path);
        result.error = QStringLiteral("gap file written short");
        return result;
    }
    result = record(meetingId, OfflineAudioSegmentMeta{startTime, endTime, path, std::nullopt});
    // Unlisted audio would be written again by the caller's retry.
    if (!result.ok())
        QFile::remove(path);
    return result;
}

OfflineAudioAppendResult OfflineAudioBackfillStore::appendSegmentFromFile(const QString &meetingId,
                                                                          qint64 startTime, qint64 endTime,
                                                                          const QString &partPath)
{
    OfflineAudioAppendResult result;
    const auto folder = meetingFolderName(meetingId) ? writableFolder(meetingId) : std::nullopt;
    if (!folder || !isUnderRoot(partPath)) {
        result.error = QStringLiteral("gap file refused outside the store");
        return result;
    }
    const QString path = gapFilePath(*folder, startTime, endTime);
    // Moves the file rather than writing its audio a second time. QFile::rename() refuses an
    // existing target, so no stored gap is overwritten.
    if (!QFile::rename(partPath, path)) {
        result.error = QStringLiteral("cannot move ") + partPath;
        return result;
    }
    result = record(meetingId, OfflineAudioSegmentMeta{startTime, endTime, path, std::nullopt});
    if (!result.ok())
        QFile::rename(path, partPath); // keep it recoverable as a part file
    return result;
}

// Gives nullopt for a missing folder and for one with neither a readable index nor gap files. A
// readable index with no segments is returned as it is. The index may be rebuilt and saved on the
// way.
std::optional<OfflineAudioMeetingCache> OfflineAudioBackfillStore::load(const QString &meetingId) const
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder || !QFileInfo::exists(*folder))
        return std::nullopt;
    return loadOrRebuild(*folder, meetingId, false);
}

// Goes through the folders by name, turning leftover part files into gaps before each load so that
// they are in the result. A folder only counts when it has an index.json, readable or not;
// ensureIndex() can provide one before any gap is listed.
QList<OfflineAudioMeetingCache> OfflineAudioBackfillStore::loadAll()
{
    QList<OfflineAudioMeetingCache> result;
    const QDir root(m_root);
    const QFileInfoList entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString folder = entry.absoluteFilePath();
        const QString indexPath = folder + QLatin1Char('/') + QLatin1String(kIndexName);
        // The index names the meeting; without a readable one the folder's own name does.
        std::optional<QString> id = indexedMeetingId(folder);
        if (!id || id->isEmpty())
            id = meetingIdOfFolderName(entry.fileName());
        if (!id || !QFileInfo::exists(indexPath)) {
            if (QFileInfo::exists(indexPath))
                qWarning().noquote() << "OfflineAudioBackfillStore.loadAll skip: no meeting id for " + folder;
            continue;
        }
        recoverInterruptedGaps(*id);
        const auto cache = loadOrRebuild(folder, *id, false);
        if (cache && !cache->meetingId.isEmpty() && !cache->segments.isEmpty())
            result.append(*cache);
    }
    return result;
}

void OfflineAudioBackfillStore::updateSegmentOssUrl(const QString &ossUrl, const QString &pcmPath,
                                                    const QString &meetingId)
{
    auto cache = load(meetingId);
    if (!cache)
        return;
    for (OfflineAudioSegmentMeta &s : cache->segments) {
        if (s.localPcmPath == pcmPath)
            s.fileOSSURL = ossUrl;
    }
    QString error;
    if (!saveIndex(*cache, &error))
        qWarning().noquote() << "OfflineAudioBackfillStore.updateSegmentOssUrl error: " + error;
}

// Drops the given files from disk and index. Matching is by stored path text; a path outside the
// store loses its entry, but the file stays. When nothing is left and no gap is open, the whole
// folder goes.
void OfflineAudioBackfillStore::removeSegments(const QStringList &pcmPaths, const QString &meetingId)
{
    auto cache = load(meetingId);
    if (!cache)
        return;
    QList<OfflineAudioSegmentMeta> kept;
    for (const OfflineAudioSegmentMeta &s : std::as_const(cache->segments)) {
        if (!pcmPaths.contains(s.localPcmPath)) {
            kept.append(s);
            continue;
        }
        // An index is outside input: never delete what lies beyond the store.
        if (isUnderRoot(s.localPcmPath))
            QFile::remove(s.localPcmPath);
    }
    // A gap still being written (its part file) keeps the folder: it is the audio of a recording
    // that goes on, and removing it would leave that gap only in memory.
    const auto folder = meetingFolderPath(meetingId);
    const bool gapOpen = folder
                         && !QDir(*folder + QStringLiteral("/pcm"))
                                 .entryList({QStringLiteral("*") + QLatin1String(kPartSuffix)}, QDir::Files)
                                 .isEmpty();
    if (kept.isEmpty() && !gapOpen) {
        deleteMeeting(meetingId);
        return;
    }
    // kept can be empty here while a gap is open; the index is then saved without segments and
    // keeps the folder visible to loadAll().
    cache->segments = kept;
    QString error;
    if (!saveIndex(*cache, &error))
        qWarning().noquote() << "OfflineAudioBackfillStore.removeSegments error: " + error;
}

void OfflineAudioBackfillStore::deleteMeeting(const QString &meetingId)
{
    if (meetingId.trimmed().isEmpty())
        return;
    const auto folder = meetingFolderPath(meetingId);
    if (!folder) {
        qWarning().noquote() << "OfflineAudioBackfillStore.deleteMeeting error: meeting id refused";
        return;
    }
    // Takes everything in the folder, part files and kept index copies included. A folder that
    // does not exist is not an error.
    QDir dir(*folder);
    if (dir.exists() && !dir.removeRecursively())
        qWarning().noquote() << "OfflineAudioBackfillStore.deleteMeeting error: cannot remove " + *folder;
}

void OfflineAudioBackfillStore::debugDumpPendingForMeeting(const QString &meetingId) const
{
    const QString id = meetingId.trimmed();
    if (id.isEmpty()) {
        qInfo().noquote() << "[MEETING][BACKFILL] dump skipped: empty meetingId";
        return;
    }
    const auto cache = load(id);
    if (!cache || cache->segments.isEmpty()) {
        qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] dump meetingId=%1 segments=0").arg(id);
        return;
    }
    qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] dump meetingId=%1 segments=%2").arg(id).arg(cache->segments.size());
    for (qsizetype i = 0; i < cache->segments.size(); ++i) {
        const OfflineAudioSegmentMeta &s = cache->segments[i];
        const QFileInfo info(s.localPcmPath);
        const qint64 size = info.exists() && info.isReadable() ? info.size() : -1;
        qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] dump #%1 start=%2 end=%3 bytes=%4 oss=%5 path=%6")
                                 .arg(i)
                                 .arg(s.startTime)
                                 .arg(s.endTime)
                                 .arg(size)
                                 .arg(s.fileOSSURL.value_or(QStringLiteral("-")), s.localPcmPath);
    }
}

// Gives a meeting folder an index before any gap is listed, so that loadAll() considers it and its
// part files can be recovered after a crash. An existing index is left alone, readable or not.
bool OfflineAudioBackfillStore::ensureIndex(const QString &meetingId)
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder || AppFolders::ensuredPrivate(*folder).isEmpty())
        return false;
    if (QFileInfo::exists(*folder + QLatin1Char('/') + QLatin1String(kIndexName)))
        return true;
    QString error;
    return saveIndex(OfflineAudioMeetingCache{meetingId.trimmed(), {}, currentOwner()}, &error);
}

// An unknown owner on either side counts as a match, so caches saved without an owner stay usable.
bool OfflineAudioBackfillStore::belongsToCurrentOwner(const OfflineAudioMeetingCache &cache) const
{
    const std::optional<OfflineAudioOwner> now = currentOwner();
    return !cache.owner || !now || *cache.owner == *now;
}

// False means no folder was found for the id. True means one was found, whether the move worked or
// deletion was tried instead.
bool OfflineAudioBackfillStore::setAsideStale(const QString &meetingId)
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder || !QFileInfo::exists(*folder))
        return false;
    const QString aside = m_root + QLatin1Char('/') + QLatin1String(kSetAsideFolder);
    const QString target = aside + QLatin1Char('/') + QFileInfo(*folder).fileName() + QLatin1Char('-') + QString::number(nowMs());
    if (!QDir().mkpath(aside) || !QDir().rename(*folder, target)) {
        // Left in place it would be uploaded into the new meeting: removing it is the lesser loss.
        qWarning().noquote() << "[MEETING][BACKFILL] cannot set aside the audio of an earlier meeting " + *folder;
        QDir(*folder).removeRecursively();
        return true;
    }
    qWarning().noquote() << QStringLiteral("[MEETING][BACKFILL] the server issued meetingId=%1 again: earlier audio kept at %2")
                                .arg(meetingId, target);
    return true;
}

// Turns part files left by an interrupted recording into listed gaps and returns how many. Each is
// locked, cut to whole frames, given an end time from its length and handed to
// appendSegmentFromFile(); one that fails is skipped and does not stop the rest.
int OfflineAudioBackfillStore::recoverInterruptedGaps(const QString &meetingId)
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder)
        return 0;
    const QDir pcm(*folder + QStringLiteral("/pcm"));
    int recovered = 0;
    const QStringList parts = pcm.entryList({QStringLiteral("*") + QLatin1String(kPartSuffix)}, QDir::Files, QDir::Name);
    for (const QString &name : parts) {
        bool ok = false;
        // "1700000000000.part" gives the start 1700000000000; a name that is not a plain number is
        // left alone.
        const qint64 start = name.chopped(int(qstrlen(kPartSuffix))).toLongLong(&ok);
        if (!ok)
            continue;
        const QString partPath = pcm.filePath(name);
        QLockFile lock(partPath + QStringLiteral(".lock"));
        // 0 turns off staleness by age, so the lock of a long recording is not broken; QLockFile
        // still recognises a lock left by a process that has ended on this machine.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // a live recorder is still writing this gap
        QFile file(partPath);
        const qint64 frames = file.size() / kMeetingFrameBytes;
        // Less than one whole frame would give a range of zero length, so the file is dropped.
        if (frames == 0) {
            file.remove();
            continue;
        }
        // Cuts off a frame written only in part, so that the length matches the range computed
        // below.
        if (file.size() != frames * kMeetingFrameBytes && !file.resize(frames * kMeetingFrameBytes))
            continue;
        // With 50 frames the gap ends 50 * kMeetingFrameMs after its start; the part file's name
        // carries no end time.
        const qint64 end = start + frames * kMeetingFrameMs;
        // When listing fails the file is moved back to its part name, so a later call can try
        // again.
        const OfflineAudioAppendResult result = appendSegmentFromFile(meetingId, start, end, partPath);
        if (result.ok()) {
            ++recovered;
            qInfo().noquote() << QStringLiteral("[MEETING][BACKFILL] recovered interrupted gap %1-%2ms path=%3")
                                     .arg(start)
                                     .arg(end)
                                     .arg(result.segment->localPcmPath);
        } else {
            qWarning().noquote() << "[MEETING][BACKFILL] recover failed: " + result.error;
        }
    }
    return recovered;
}

} // namespace vexo
