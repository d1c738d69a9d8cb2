#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace vexo::gateway {

// A file group's size as the list shows it: "512 B", "12.0 KB", "46.0 MB", "1.2 GB"; empty for none.
[[nodiscard]] QString groupSizeText(qint64 bytes);

// The file groups a seeded gateway's users find in their cloud space, with the detail each group
// answers and the bytes behind each stored path.
struct CloudFileCatalog
{
    QHash<QString, QJsonObject> detailByGroup;
    QHash<QString, QString> ownerByGroup;
    QHash<QString, QByteArray> bytesByPath; // object-store path → content
    int nextId = 1;

    // A realistic mix for one user, newest first: meeting recordings, documents, a web link,
    // pictures, a recording that is only reachable through its stored path.
    [[nodiscard]] QJsonArray makeDemoRows(const QString &userId, const QUrl &base);
    // The bytes a stored path serves: its own, or deterministic ones made from the path.
    [[nodiscard]] QByteArray bytesFor(const QString &path) const;
};

} // namespace vexo::gateway
