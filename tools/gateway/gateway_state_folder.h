#pragma once

#include <QJsonObject>
#include <QString>

namespace vexo::gateway {

// The folder a stand-in started with "--state DIR" keeps its accounts, sessions and meetings in,
// so a restarted stand-in knows what the one before it issued. One JSON file per area, each
// replaced whole and atomically; meeting audio in append-only files of its own.
class GatewayStateFolder
{
public:
    explicit GatewayStateFolder(QString path);

    [[nodiscard]] const QString &path() const { return m_path; }
    // Creates the folder; false when it cannot be made.
    [[nodiscard]] bool ensure() const;
    // The area's stored object; empty when none was stored or it cannot be read.
    [[nodiscard]] QJsonObject load(const QString &area) const;
    bool save(const QString &area, const QJsonObject &content) const;
    // Where the received audio of one live meeting is kept (a name made safe for a file).
    [[nodiscard]] QString meetingAudioPath(const QString &meetingId) const;
    // Every meeting whose audio is kept here.
    [[nodiscard]] QStringList meetingsWithAudio() const;

private:
    QString m_path;
};

} // namespace vexo::gateway
