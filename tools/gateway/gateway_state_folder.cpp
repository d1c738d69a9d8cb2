/*
 * Keeps each area's state as one JSON file in a folder and names the files that hold meeting
 * audio. ensure() has to succeed before save() can be relied on, since saving creates no folders.
 */
#include "tools/gateway/gateway_state_folder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

namespace vexo::gateway {

namespace {
const QString kAudioFolder = QStringLiteral("meeting_audio");
const QString kAudioSuffix = QStringLiteral(".frames");
} // namespace

GatewayStateFolder::GatewayStateFolder(QString path)
    : m_path(std::move(path))
{
}

bool GatewayStateFolder::ensure() const
{
    // mkpath() creates missing parents too, so asking for the audio subfolder also makes the state
    // folder. An existing folder counts as success.
    return QDir().mkpath(QDir(m_path).filePath(kAudioFolder));
}

QJsonObject GatewayStateFolder::load(const QString &area) const
{
    QFile file(QDir(m_path).filePath(area + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not a JSON object gives an empty object, just like a missing file.
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool GatewayStateFolder::save(const QString &area, const QJsonObject &content) const
{
    QSaveFile file(QDir(m_path).filePath(area + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(content).toJson(QJsonDocument::Compact));
    // The data goes to a temporary file that replaces the old one only here; after a failed write,
    // commit() returns false and the earlier file stays.
    return file.commit();
}

// The id "a/b.c" becomes "a%2Fb%2Ec.frames".
QString GatewayStateFolder::meetingAudioPath(const QString &meetingId) const
{
    // Percent-encoding leaves no separator or dot-only name: the id cannot leave the folder.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(meetingId, {}, QByteArrayLiteral(".")));
    return QDir(QDir(m_path).filePath(kAudioFolder)).filePath(name + kAudioSuffix);
}

QStringList GatewayStateFolder::meetingsWithAudio() const
{
    QStringList ids;
    const QDir folder(QDir(m_path).filePath(kAudioFolder));
    for (const QString &name : folder.entryList({QStringLiteral("*") + kAudioSuffix}, QDir::Files)) {
        // Reverses meetingAudioPath(): "a%2Fb%2Ec.frames" loses its suffix and decodes to "a/b.c".
        const QString encoded = name.chopped(kAudioSuffix.size());
        ids.append(QUrl::fromPercentEncoding(encoded.toLatin1()));
    }
    return ids;
}

} // namespace vexo::gateway
