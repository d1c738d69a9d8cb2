/*
 * Builds a user's demo file groups and serves the content behind their paths. Each table entry
 * becomes a list row, an owner record and a detail record, tied together by a group id drawn from
 * one counter shared between users. Building stores no content, so a path without an entry in
 * bytesByPath gets bytes generated from the path itself. Calling makeDemoRows again adds a further
 * set under new ids.
 */
#include "tools/gateway/cloud_file_catalog.h"

#include <QDateTime>

namespace vexo::gateway {

// Picks the unit by steps of 1024 and keeps one decimal: 48,234,112 bytes divided by 1,048,576 is
// 45.9997, shown as "46.0 MB". Zero and negative sizes give an empty text, and below 1024 the
// count is shown whole.
QString groupSizeText(qint64 bytes)
{
    constexpr double kb = 1024;
    if (bytes <= 0)
        return {};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / kb, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1024LL * 1024 * 1024)
        return QString::number(double(bytes) / (kb * kb), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / (kb * kb * kb), 'f', 1) + QStringLiteral(" GB");
}

QByteArray CloudFileCatalog::bytesFor(const QString &path) const
{
    if (const auto found = bytesByPath.constFind(path); found != bytesByPath.constEnd())
        return *found;
    // The path is part of the content, so files at different paths differ and repeated reads
    // match.
    return QByteArray("cloud file ") + path.toUtf8() + QByteArray(2048, '.');
}

QJsonArray CloudFileCatalog::makeDemoRows(const QString &userId, const QUrl &base)
{
    const struct
    {
        const char *name;
        const char *category;
        const char *businessType;
        const char *moduleCode;
        const char *sourceType;
        const char *fileName;
        const char *fileType;
        qint64 size;
        int daysAgo;
        // Leaves out the storageUrl, so the file is described by its filePath alone.
        bool byPathOnly;
    } demo[] = {
        {"产品周会 12月15日", "recording", "meeting_note", "meeting", "meeting", "产品周会.m4a", "audio", 48'234'112, 3, false},
        {"客户访谈 · 华东区", "recording", "meeting_note", "meeting", "meeting", "客户访谈.m4a", "audio", 31'457'280, 6, false},
        {"语音备忘 1208", "recording", "audio", "local_upload", "upload", "voice-memo.mp3", "audio", 2'621'440, 10, true},
        {"2026 Q4 规划.pdf", "file", "document", "local_upload", "upload", "2026 Q4 规划.pdf", "document", 1'843'200, 4, false},
        {"会议纪要模板.docx", "file", "document", "notes", "upload", "会议纪要模板.docx", "document", 256'000, 12, false},
        {"术语表.md", "file", "document", "knowledge", "upload", "术语表.md", "md", 12'288, 20, false},
        {"https://www.example.com/vexo/release-notes", "other", "link", "chat", "chat", "", "link", 0, 2, false},
        {"白板照片.png", "other", "image", "chat", "chat", "whiteboard.png", "image", 824'000, 5, false},
        {"名片.jpg", "other", "image", "chat", "chat", "card.jpg", "image", 412'000, 30, false},
    };
    QJsonArray rows;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &d : demo) {
        const QString groupId = QStringLiteral("cloud-demo-%1").arg(nextId++);
        const QString name = QString::fromUtf8(d.name);
        const QString business = QLatin1String(d.businessType);
        QJsonObject row{{"groupId", groupId},
                        {"groupName", name},
                        {"usageCategory", QLatin1String(d.category)},
                        {"businessType", business},
                        {"moduleCode", QLatin1String(d.moduleCode)},
                        {"sourceType", QLatin1String(d.sourceType)},
                        {"groupSize", groupSizeText(d.size)},
                        {"createTime", now.addDays(-d.daysAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
        if (QLatin1String(d.sourceType) == QLatin1String("meeting"))
            row.insert("resourceId", QStringLiteral("meeting-demo-%1").arg(nextId));
        rows.append(row);
        ownerByGroup.insert(groupId, userId);
        // A link has no file behind it: its detail carries an empty files array, and its size of 0
        // leaves groupSize empty.
        if (business == QLatin1String("link")) {
            detailByGroup.insert(groupId, QJsonObject{{"groupId", groupId}, {"groupName", name}, {"files", QJsonArray{}}});
            continue;
        }
        // The three-argument arg() fills the places in one pass, so a "%2" inside a user id or
        // file name stays as it is.
        const QString path = QStringLiteral("quarnasst/quarn/%1/%2/%3").arg(userId, groupId, QString::fromUtf8(d.fileName));
        QJsonObject file{{"fileId", groupId + "-f1"},
                         {"fileName", QString::fromUtf8(d.fileName)},
                         {"fileType", QLatin1String(d.fileType)},
                         {"fileSize", d.size},
                         {"filePath", path}};
        if (!d.byPathOnly) {
            QUrl url = base;
            url.setPath(QStringLiteral("/media/cloud/") + path);
            // Full encoding turns the spaces and Chinese characters of file names into percent
            // escapes.
            file.insert("storageUrl", url.toString(QUrl::FullyEncoded));
        }
        detailByGroup.insert(groupId, QJsonObject{{"groupId", groupId}, {"groupName", name}, {"files", QJsonArray{file}}});
    }
    return rows;
}

} // namespace vexo::gateway
