#pragma once

#include <QtGlobal>
#include <QStringList>

namespace vexo::plugin_library {

// The folders a plug-in is looked for in, in order: the folder of the library or program holding
// this code (data/ beside the host, where app.so lives), then data/ beside the executable.
[[nodiscard]] QStringList searchFolders();

// The entry `symbol` of the plug-in `library`, opened from the first folder that holds it on the
// first call; it stays loaded. Null, logged once per library, when it is missing or lacks the
// entry. Any thread; blocks while the library loads.
[[nodiscard]] QFunctionPointer resolve(const char *library, const char *symbol);
// The same over the given folders.
[[nodiscard]] QFunctionPointer resolveIn(const QStringList &folders, const char *library, const char *symbol);

// Whether `library` is mapped into this process now.
[[nodiscard]] bool isLoaded(const char *library);

} // namespace vexo::plugin_library
