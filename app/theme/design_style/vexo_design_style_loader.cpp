/*
 * Reads one JSON file per style into a cache keyed by the style's integer value. A file that
 * cannot be opened, parsed or used as an object is logged and skipped, and the others still load.
 * Callers run ensureLoaded first and then look packages up with peek, which never triggers a read.
 */
#include "theme/design_style/vexo_design_style_loader.h"

#include "common/wire_tree.h"
#include "theme/vexo_theme_resources.h"

#include <QDebug>
#include <QFile>

namespace vexo {

VexoDesignStyleCatalog::VexoDesignStyleCatalog(QString assetRoot) : m_assetRoot(std::move(assetRoot))
{
    ensureVexoThemeResources();
}

void VexoDesignStyleCatalog::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before the loop, so a package that failed is not tried again by later calls.
    m_loaded = true;
    for (const VexoDesignStyleId id : allVexoDesignStyleIds())
        loadOne(id);
}

const VexoDesignStylePackage *VexoDesignStyleCatalog::peek(VexoDesignStyleId id) const
{
    // The pointer aims into the hash, where an insert could move entries; nothing is inserted once
    // ensureLoaded has finished.
    const auto it = m_cache.constFind(int(id));
    return it == m_cache.cend() ? nullptr : &it.value();
}

void VexoDesignStyleCatalog::loadOne(VexoDesignStyleId id)
{
    if (m_cache.contains(int(id)))
        return;
    const QString path = m_assetRoot + designStyleAssetPath(id);
    const auto fail = [&](const QString &error) {
        qWarning().noquote() << QStringLiteral("VexoDesignStyleCatalog: failed to load ") + designStylePackId(id) +
                                    QStringLiteral(": ") + error + QStringLiteral("\n    at ") + path;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read asset: ") + file.errorString());
        return;
    }
    // simdjson's tree: Qt's JSON containers took most of the start's time spent on these ten files.
    QString parseError;
    auto tree = json::WireTree::parse(file.readAll(), &parseError);
    if (!tree) {
        fail(QStringLiteral("FormatException: ") + parseError);
        return;
    }
    if (!tree->root().isMap()) {
        fail(QStringLiteral("FormatException: design-style root must be object"));
        return;
    }
    auto shared = std::make_shared<const json::WireTree>(std::move(*tree));
    // Taken before shared is moved into the document on the next line, after which shared must not
    // be used. The document keeps the tree alive beyond this function.
    const json::WireValue root = shared->root();
    m_cache.insert(int(id), VexoDesignStylePackage::fromJson(id, json::WireDocument(std::move(shared), root)));
}

} // namespace vexo
