#pragma once

#include <QString>

namespace vexo {

class PreferenceStore;

// The mock-data switch: while on, the recordings list shows the empty mock page and polls nothing.
struct MockFlags
{
    static inline const QString kKey = QStringLiteral("vexo.desktop.mockEnabled");

    // The stored bool; false when absent.
    [[nodiscard]] static bool load(const PreferenceStore &prefs);
};

} // namespace vexo
