#pragma once

#include "platform/engine/plugin_library.h"

namespace vexo {

// The heavy engines (the JavaScript engine for formulas, the web engine for diagrams and the
// cashier, the HEIF codec, libcurl for the object store, the zip writer, Qt Positioning) live in
// plug-in libraries of their own, opened when a screen first needs one, so that start-up and the
// idle footprint carry none of them.
namespace engine_plugin {

inline constexpr char kFormulaLibrary[] = "libvexo_formula_plugin.so";
inline constexpr char kDiagramLibrary[] = "libvexo_diagram_plugin.so";
inline constexpr char kHeifLibrary[] = "libvexo_heif_plugin.so";
inline constexpr char kCashierLibrary[] = "libvexo_cashier_plugin.so";
// The object store's uploads and downloads: libcurl and the many libraries it brings.
inline constexpr char kTransferLibrary[] = "libvexo_transfer_plugin.so";
// The log export's zip writer: QuaZip, with Qt's compatibility module and libbz2.
inline constexpr char kArchiveLibrary[] = "libvexo_archive_plugin.so";

// Opening and looking up plug-ins (platform/engine/plugin_library.h), shared with the host.
using plugin_library::isLoaded;
using plugin_library::resolve;
using plugin_library::resolveIn;
using plugin_library::searchFolders;

} // namespace engine_plugin

} // namespace vexo
