#pragma once

// The committed catalogue files as the tests read them: the key order as written (a JSON object
// does not keep it) and the texts, plus the key schema beside them.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vexo::test {

inline const QString kI18nDir = QStringLiteral(VEXO_SOURCE_DIR "/app/i18n");

struct CatalogueFile
{
    QString locale;
    QStringList keyOrder; // as written
    std::map<QString, QString> texts;
};

inline CatalogueFile readCatalogueFile(const QString &path)
{
    CatalogueFile file;
    file.locale = QFileInfo(path).completeBaseName().mid(int(qstrlen("messages_")));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(bytes, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    for (auto it = object.begin(); it != object.end(); ++it) {
        EXPECT_TRUE(it.value().isString()) << it.key().toStdString();
        file.texts.emplace(it.key(), it.value().toString());
    }
    static const QRegularExpression keyLine(QStringLiteral("\"([A-Za-z0-9]+)\"\\s*:"));
    for (auto it = keyLine.globalMatch(QString::fromUtf8(bytes)); it.hasNext();)
        file.keyOrder.append(it.next().captured(1));
    return file;
}

// Every messages_<locale>.json in the catalogue folder, in file-name order.
inline std::vector<CatalogueFile> readCatalogueFiles()
{
    std::vector<CatalogueFile> files;
    for (const QFileInfo &info :
        QDir(kI18nDir).entryInfoList({ QStringLiteral("messages_*.json") }, QDir::Files, QDir::Name))
        files.push_back(readCatalogueFile(info.absoluteFilePath()));
    return files;
}

inline QJsonObject readKeySchema()
{
    QFile f(kI18nDir + QStringLiteral("/message_keys.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The placeholders of a text ("{0}", "{1}", ...) sorted, each as often as it stands.
inline QStringList placeholdersOf(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(0));
    found.sort();
    return found;
}

} // namespace vexo::test
