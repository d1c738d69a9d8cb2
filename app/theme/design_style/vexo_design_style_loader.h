#pragma once

#include "theme/design_style/vexo_design_style_package.h"

#include <QHash>
#include <QString>

namespace vexo {

// The ten style packages of one window engine, read once and then kept unchanged.
// UI thread only.
class VexoDesignStyleCatalog
{
public:
    // assetRoot holds "assets/design_styles/<packId>.json"; the app's resources by default.
    explicit VexoDesignStyleCatalog(QString assetRoot = QStringLiteral(":/"));

    // Reads all ten packages the first time; later calls read nothing. Failures are logged and
    // leave that package absent. Reads from the resource bundle, so it does not block on I/O.
    void ensureLoaded();
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    // None before loading and for a package that failed.
    [[nodiscard]] const VexoDesignStylePackage *peek(VexoDesignStyleId id) const;

private:
    void loadOne(VexoDesignStyleId id);

    QString m_assetRoot;
    bool m_loaded = false;
    QHash<int, VexoDesignStylePackage> m_cache;
};

} // namespace vexo
