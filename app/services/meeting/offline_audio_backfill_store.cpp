#include "services/meeting/offline_audio_backfill_store.h"

#include "common/clock.h"
#include "services/meeting/meeting_ws_protocol.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QtDebug>

namespace vexo {

namespace {

constexpr auto kRootName = "meeting_offline_audio";
constexpr auto kIndexName = "index.json";
constexpr auto kPartSuffix = ".part";
// Marks an index whose times are all milliseconds; older indexes may hold seconds.
constexpr auto kFormatKey = "format";
constexpr int kFormatMs = 2;

// Old builds stored short gaps in seconds; a range under a minute can only be one of those when
// the index predates the format mark.
constexpr qint64 kLegacySecondsBelowMs = 60'000;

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

std::optional<QString> OfflineAudioBackfillStore::meetingFolderName(const QString &meetingId)
{
    const QString id = meetingId.trimmed();
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return std::nullopt;
    if (id.count(QLatin1Char('.')) == id.size())
        return std::nullopt;
    QString name = id;
    for (QChar &c : name) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
                          || u == '.' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name;
}

std::optional<QString> OfflineAudioBackfillStore::meetingFolderPath(const QString &meetingId) const
{
    const auto name = meetingFolderName(meetingId);
    if (!name)
        return std::nullopt;
    return m_root + QLatin1Char('/') + *name;
}

bool OfflineAudioBackfillStore::isUnderRoot(const QString &path) const
{
    const QString root = QDir::cleanPath(QFileInfo(m_root).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return target.startsWith(root + QLatin1Char('/'));
}

std::optional<QString> OfflineAudioBackfillStore::partFilePath(const QString &meetingId, qint64 startMs) const
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/pcm/") + QString::number(startMs) + QLatin1String(kPartSuffix);
}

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
    QJsonArray segments;
    for (const OfflineAudioSegmentMeta &s : cache.segments)
        segments.append(s.toJson());
    const QJsonObject root{{QStringLiteral("meetingId"), cache.meetingId},
                           {QStringLiteral("segments"), segments},
                           {QLatin1String(kFormatKey), kFormatMs}};
    QSaveFile file(*folder + QLatin1Char('/') + QLatin1String(kIndexName));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(indentTwo(QJsonDocument(root).toJson(QJsonDocument::Indented)).toUtf8());
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

OfflineAudioAppendResult OfflineAudioBackfillStore::record(const QString &meetingId,
                                                          const OfflineAudioSegmentMeta &segment)
{
    OfflineAudioAppendResult result;
    OfflineAudioMeetingCache cache = load(meetingId).value_or(OfflineAudioMeetingCache{meetingId.trimmed(), {}});
    if (cache.meetingId.isEmpty())
        cache.meetingId = meetingId.trimmed();
    cache.segments.append(segment);
    if (!saveIndex(cache, &result.error))
        return result;
    result.segment = segment;
    return result;
}

OfflineAudioAppendResult OfflineAudioBackfillStore::appendSegment(const QString &meetingId, qint64 startTime,
                                                                  qint64 endTime, const QByteArray &pcm)
{
    OfflineAudioAppendResult result;
    const auto folder = meetingFolderPath(meetingId);
    if (!folder) {
        result.error = QStringLiteral("meeting id refused as a folder name");
        return result;
    }
    if (!QDir().mkpath(*folder + QStringLiteral("/pcm"))) {
        result.error = QStringLiteral("cannot create ") + *folder;
        return result;
    }
    const QString path = *folder + QStringLiteral("/pcm/") + QStringLiteral("%1_%2_%3.pcm").arg(startTime).arg(endTime).arg(nowMs());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcm) != pcm.size() || !file.commit()) {
        result.error = file.errorString();
        return result;
    }
    return record(meetingId, OfflineAudioSegmentMeta{startTime, endTime, path, std::nullopt});
}

OfflineAudioAppendResult OfflineAudioBackfillStore::appendSegmentFromFile(const QString &meetingId,
                                                                          qint64 startTime, qint64 endTime,
                                                                          const QString &partPath)
{
    OfflineAudioAppendResult result;
    const auto folder = meetingFolderPath(meetingId);
    if (!folder || !isUnderRoot(partPath)) {
        result.error = QStringLiteral("gap file refused outside the store");
        return result;
    }
    const QString path = *folder + QStringLiteral("/pcm/") + QStringLiteral("%1_%2_%3.pcm").arg(startTime).arg(endTime).arg(nowMs());
    if (!QFile::rename(partPath, path)) {
        result.error = QStringLiteral("cannot move ") + partPath;
        return result;
    }
    result = record(meetingId, OfflineAudioSegmentMeta{startTime, endTime, path, std::nullopt});
    if (!result.ok())
        QFile::rename(path, partPath); // keep it recoverable as a part file
    return result;
}

std::optional<OfflineAudioMeetingCache> OfflineAudioBackfillStore::load(const QString &meetingId) const
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder)
        return std::nullopt;
    const QString indexPath = *folder + QLatin1Char('/') + QLatin1String(kIndexName);
    if (!QFileInfo::exists(indexPath))
        return std::nullopt;
    ReadOutcome outcome = readIndexFile(indexPath);
    if (!outcome.error.isEmpty()) {
        qWarning().noquote() << "OfflineAudioBackfillStore.load error: " + outcome.error;
        return std::nullopt;
    }
    return outcome.cache;
}

QList<OfflineAudioMeetingCache> OfflineAudioBackfillStore::loadAll()
{
    QList<OfflineAudioMeetingCache> result;
    const QDir root(m_root);
    const QFileInfoList entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString indexPath = entry.absoluteFilePath() + QLatin1Char('/') + QLatin1String(kIndexName);
        if (!QFileInfo::exists(indexPath))
            continue;
        ReadOutcome first = readIndexFile(indexPath);
        if (first.cache && !first.cache->meetingId.isEmpty())
            recoverInterruptedGaps(first.cache->meetingId);
        ReadOutcome outcome = readIndexFile(indexPath);
        if (!outcome.error.isEmpty()) {
            qWarning().noquote() << "OfflineAudioBackfillStore.loadAll skip: " + outcome.error;
            continue;
        }
        if (outcome.cache && !outcome.cache->meetingId.isEmpty() && !outcome.cache->segments.isEmpty())
            result.append(*outcome.cache);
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
    if (kept.isEmpty()) {
        deleteMeeting(meetingId);
        return;
    }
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

bool OfflineAudioBackfillStore::ensureIndex(const QString &meetingId)
{
    const auto folder = meetingFolderPath(meetingId);
    if (!folder || !QDir().mkpath(*folder))
        return false;
    if (QFileInfo::exists(*folder + QLatin1Char('/') + QLatin1String(kIndexName)))
        return true;
    QString error;
    return saveIndex(OfflineAudioMeetingCache{meetingId.trimmed(), {}}, &error);
}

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
        const qint64 start = name.chopped(int(qstrlen(kPartSuffix))).toLongLong(&ok);
        if (!ok)
            continue;
        const QString partPath = pcm.filePath(name);
        QLockFile lock(partPath + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // a live recorder is still writing this gap
        QFile file(partPath);
        const qint64 frames = file.size() / kMeetingFrameBytes;
        if (frames == 0) {
            file.remove();
            continue;
        }
        if (file.size() != frames * kMeetingFrameBytes && !file.resize(frames * kMeetingFrameBytes))
            continue;
        const qint64 end = start + frames * kMeetingFrameMs;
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
