/*
 * Keeps the start folder of file-open dialogs in the preference store, written after a pick and
 * checked again when read.
 */
#include "utils/file_picker_prefs.h"

#include "common/preference_store.h"

#include <QDir>
#include <QFileInfo>

namespace vexo {

std::optional<QString> DesktopFilePickerPrefs::readInitialDirectory() const
{
    const QString folder = m_prefs.getString(QString::fromLatin1(kLastOpenDirectoryKey)).value_or(QString()).trimmed();
    // The folder may have been deleted or unmounted since it was stored.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

void DesktopFilePickerPrefs::rememberPickedPaths(std::span<const std::optional<QString>> paths)
{
    for (const auto &path : paths) {
        if (!path)
            continue;
        const QString trimmed = path->trimmed();
        if (trimmed.isEmpty())
            continue;
        // Drops the last component, so /a/b.txt gives /a; a relative path resolves against the
        // current directory.
        const QString folder = QFileInfo(trimmed).absolutePath();
        if (folder.isEmpty())
            continue;
        if (QFileInfo(folder).isDir()) {
            m_prefs.setString(QString::fromLatin1(kLastOpenDirectoryKey), folder);
            return;
        }
    }
}

} // namespace vexo
