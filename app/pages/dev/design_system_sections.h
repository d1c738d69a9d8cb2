#pragma once

#include "generated/l10n.h"

#include <QString>

class QWidget;

namespace vexo {

class VexoDesignStyleCatalog;
enum class VexoThemeStyle;

// The body of the gallery section of a category key, drawn with the product's own components in
// the theme of parent. The colours section lays out `style` light and dark beside every style.
[[nodiscard]] QWidget *buildDesignSystemSection(const QString &key, VexoThemeStyle style,
                                                const VexoDesignStyleCatalog *catalog, const S &s, QWidget *parent);

} // namespace vexo
