#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vexo::gateway {

// Cloud-storage groups reserved for imported recordings, and what the next reservation answers.
struct PrivateCloudGroupState
{
    struct File
    {
        QString fileId;
        QString fileName;
        qint64 fileSize = 0;
        QString storageUrl; // set when the upload is completed (or the file already exists)
        bool completed = false;
    };
    struct Group
    {
        QString groupId;
        QString userId;
        QString groupName;
        QList<File> files;
    };

    // How the next reservations answer: "ok", "space" (refused, no room) or "duplicate".
    QString nextAnswer = QStringLiteral("ok");
    // The next reservation finds the file already stored at this address (empty: a new file).
    QString existingStorageUrl;
    int nextId = 1;
    QHash<QString, Group> groups;
    QList<QJsonObject> completions; // every accepted completion body, in order
};

} // namespace vexo::gateway
