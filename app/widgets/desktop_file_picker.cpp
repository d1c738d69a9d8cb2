/*
 * Opens a non-modal file dialog and reports its outcome through a callback instead of a return
 * value. pickFiles sets the dialog up from the options and the remembered folder, shows it and
 * returns at once. When the dialog finishes, the handler stores the folder of the choice, turns
 * the paths into path and name pairs and calls done, or passes nullopt when nothing was chosen.
 */
#include "widgets/desktop_file_picker.h"

#include "common/guarded_call.h"
#include "utils/file_picker_prefs.h"
#include "widgets/base/qt_dialog_translations.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace vexo {

namespace {

// Turns extensions into the space-separated wildcards of a Qt name filter. Outer spaces and
// leading dots are removed and entries left empty are skipped, so {".pdf", " txt ", "."} becomes
// "*.pdf *.txt".
QString patterns(const QStringList &extensions)
{
    QStringList out;
    for (const QString &extension : extensions) {
        QString clean = extension.trimmed();
        while (clean.startsWith(QLatin1Char('.')))
            clean.remove(0, 1);
        if (!clean.isEmpty())
            out << QStringLiteral("*.") + clean;
    }
    return out.join(QLatin1Char(' '));
}

const QStringList kImage{"png", "jpg", "jpeg", "gif", "bmp", "webp", "heic"};
const QStringList kVideo{"mp4", "mov", "avi", "mkv", "webm", "wmv", "m4v"};
const QStringList kAudio{"mp3", "wav", "m4a", "aac", "flac", "ogg", "opus", "wma"};

} // namespace

// The extensions count only for the custom type. A custom type with no list, or with one that
// holds no usable entry, ends up with the same "(*)" as any, so the dialog shows all files rather
// than none.
QStringList DesktopFilePicker::nameFilters(DesktopFileType type, const std::optional<QStringList> &extensions)
{
    QString wanted;
    switch (type) {
    case DesktopFileType::any: break;
    case DesktopFileType::image: wanted = patterns(kImage); break;
    case DesktopFileType::video: wanted = patterns(kVideo); break;
    case DesktopFileType::audio: wanted = patterns(kAudio); break;
    case DesktopFileType::media: wanted = patterns(kImage + kVideo); break;
    case DesktopFileType::custom: wanted = patterns(extensions.value_or(QStringList())); break;
    }
    if (wanted.isEmpty())
        return {QStringLiteral("(*)")};
    return {QStringLiteral("(%1)").arg(wanted)};
}

QFileDialog *DesktopFilePicker::pickFiles(QWidget *parent, std::shared_ptr<PreferenceStore> prefs, Options options,
                                         Done done)
{
    // prefs is dereferenced here and must not be null.
    DesktopFilePickerPrefs folder(*prefs);
    // Another window may have set Qt's texts to its language since.
    followQtTranslationsOf(parent);
    auto *dialog = new QFileDialog(parent); // deletes itself once it closes
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString());
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(options.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // A dialog is a window of its own, and Qt does not pass a layout direction down to windows, so
    // it is copied from the parent.
    if (parent)
        dialog->setLayoutDirection(parent->layoutDirection());
    // The last folder a file came from, else home: never the program's working folder.
    dialog->setDirectory(folder.readInitialDirectory().value_or(QDir::homePath()));
    dialog->setNameFilters(nameFilters(options.type, options.allowedExtensions));
    keepQtDialogButtonsTextOnly(dialog);

    // finished() may follow accepted(): the callback runs once.
    auto answered = std::make_shared<bool>(false);
    auto finish = [answered, done = std::move(done)](std::optional<QList<DesktopPickedFile>> result) {
        if (*answered)
            return;
        *answered = true;
        if (done)
            runGuarded("[DesktopFilePicker]", "result callback", [&] { done(std::move(result)); });
    };
    // The lambda holds its own reference to prefs, which keeps the store alive while the dialog is
    // open, long after pickFiles has returned. The dialog is also the connection's context, so the
    // raw pointer is valid whenever this runs.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, prefs, finish](int code) mutable {
        const QStringList chosen = code == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        // An accepted dialog without a selected file is reported like a cancelled one, so done
        // never gets an empty list.
        if (chosen.isEmpty()) {
            finish(std::nullopt);
            return;
        }
        std::vector<std::optional<QString>> paths(chosen.begin(), chosen.end());
        // The folder is stored before the callback runs, so a picker opened from within done
        // already starts from it.
        DesktopFilePickerPrefs(*prefs).rememberPickedPaths(paths);
        QList<DesktopPickedFile> files;
        for (const QString &path : chosen)
            files.append({path, QFileInfo(path).fileName()});
        finish(std::move(files));
    });
    dialog->show();
    return dialog;
}

} // namespace vexo
