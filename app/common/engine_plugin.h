#pragma once

#include <QtGlobal>
#include <QStringList>

namespace vexo {

// The heavy engines (the JavaScript engine for formulas, the web engine for diagrams and the
// cashier, the HEIF codec, libcurl for the object store) live in plug-in libraries of their own, opened when a screen first
// needs one, so that start-up and the idle footprint carry none of them.
namespace engine_plugin {

inline constexpr char kFormulaLibrary[] = "libvexo_formula_plugin.so";
inline constexpr char kDiagramLibrary[] = "libvexo_diagram_plugin.so";
inline constexpr char kHeifLibrary[] = "libvexo_heif_plugin.so";
inline constexpr char kCashierLibrary[] = "libvexo_cashier_plugin.so";
// The object store's uploads and downloads: libcurl and the many libraries it brings.
inline constexpr char kTransferLibrary[] = "libvexo_transfer_plugin.so";

// The folders a plug-in is looked for in, in order: the folder of the library holding this code
// (data/ beside the host, where app.so lives), then data/ beside the executable.
[[nodiscard]] QStringList searchFolders();

// The entry `symbol` of the plug-in `library`, opened from the first folder that holds it on the
// first call; it stays loaded. Null,
// logged once per library, when it is missing or lacks the entry. Any thread; blocks while the
// library loads.
[[nodiscard]] QFunctionPointer resolve(const char *library, const char *symbol);
// The same over the given folders.
[[nodiscard]] QFunctionPointer resolveIn(const QStringList &folders, const char *library, const char *symbol);

// Whether `library` is mapped into this process now.
[[nodiscard]] bool isLoaded(const char *library);

} // namespace engine_plugin

} // namespace vexo
