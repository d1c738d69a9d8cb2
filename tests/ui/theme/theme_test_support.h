#pragma once

#include "theme/design_style/vexo_design_style_loader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace vexo::test {

// A folder of style packages for one test; packages not written are missing.
class PackageFolder
{
public:
    PackageFolder() { QDir(dir.path()).mkpath(QStringLiteral("assets/design_styles")); }

    void writeRaw(const QString &packId, const QByteArray &content)
    {
        QFile f(dir.filePath(QStringLiteral("assets/design_styles/") + packId + QStringLiteral(".json")));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    void write(const QString &packId, const QJsonObject &root)
    {
        writeRaw(packId, QJsonDocument(root).toJson());
    }
    // A package whose light (and optionally dark) semantic tree is given.
    void writeSemantic(const QString &packId, const QJsonObject &light, const QJsonObject &dark = {})
    {
        write(packId, QJsonObject{{"schemes", QJsonObject{{"light", QJsonObject{{"semantic", light}}},
                                                          {"dark", QJsonObject{{"semantic", dark}}}}}});
    }
    [[nodiscard]] std::unique_ptr<VexoDesignStyleCatalog> loadedCatalog() const
    {
        auto catalog = std::make_unique<VexoDesignStyleCatalog>(dir.path() + QLatin1Char('/'));
        catalog->ensureLoaded();
        return catalog;
    }

    QTemporaryDir dir;
};

// Nested objects from a dotted key, the way packages write their trees.
inline QJsonObject tree(const QString &dottedKey, const QJsonValue &leaf)
{
    const QStringList parts = dottedKey.split(u'.');
    QJsonValue v = leaf;
    for (int i = parts.size() - 1; i >= 0; --i)
        v = QJsonObject{{parts[i], v}};
    return v.toObject();
}

} // namespace vexo::test
