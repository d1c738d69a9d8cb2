#pragma once

#include <QString>

namespace vexo {

// The folders the app keeps its files in. Each getter creates the folder when missing.
struct AppFolders
{
    // Application support folder: preferences, logs ("talker_logs"), caches ("data_cache").
    static QString support();
    // The user's documents folder (log exports land here by default).
    static QString documents();
    // Temporary files; downloads land here before they are renamed into place.
    static QString temporary();
};

} // namespace vexo
