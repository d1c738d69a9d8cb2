#pragma once

#include <QString>

#include <optional>
#include <span>

namespace vexo {

class PreferenceStore;

// The folder every file-open dialog starts in: the folder of the last picked file.
class DesktopFilePickerPrefs
{
public:
    static constexpr const char *kLastOpenDirectoryKey = "desktop.file_picker.last_open_directory";

    explicit DesktopFilePickerPrefs(PreferenceStore &prefs) : m_prefs(prefs) {}

    // The remembered folder when it still exists; none otherwise.
    [[nodiscard]] std::optional<QString> readInitialDirectory() const;
    // Remembers the folder of the first usable path (blank and missing ones are skipped).
    void rememberPickedPaths(std::span<const std::optional<QString>> paths);

private:
    PreferenceStore &m_prefs;
};

} // namespace vexo
