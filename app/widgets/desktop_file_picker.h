#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace vexo {

class PreferenceStore;

enum class DesktopFileType { any, image, video, audio, media, custom };

struct DesktopPickedFile
{
    QString path;
    QString name;
};

// The file-open dialog every screen shares; it starts in the folder of the last picked file.
class DesktopFilePicker
{
public:
    struct Options
    {
        bool allowMultiple = false;
        std::optional<QStringList> allowedExtensions; // without dots; used with DesktopFileType::custom
        DesktopFileType type = DesktopFileType::any;
    };
    // The picked files, or none when the dialog was cancelled.
    using Done = std::function<void(std::optional<QList<DesktopPickedFile>>)>;

    // Shows the dialog without a nested event loop and without locking the parent window; `done`
    // runs once on the UI thread when it closes. The files are not read. Returns the dialog (deleted
    // when it closes) so callers and tests can reach it.
    static QFileDialog *pickFiles(QWidget *parent, std::shared_ptr<PreferenceStore> prefs, Options options, Done done);

    // The dialog's name filters for a type.
    [[nodiscard]] static QStringList nameFilters(DesktopFileType type, const std::optional<QStringList> &extensions);
};

} // namespace vexo
