#pragma once

#include <QFileDevice>
#include <QString>

class QSaveFile;

namespace vexo {

// The folders the app keeps its files in. Each getter creates the folder when missing; the
// support folder and everything the app creates inside it are private to the owner.
struct AppFolders
{
    // Application support folder: preferences, logs ("talker_logs"), caches ("data_cache").
    static QString support();
    // The user's documents folder (log exports land here by default).
    static QString documents();
    // Temporary files; downloads land here before they are renamed into place.
    static QString temporary();

    // Creates the folder (and its missing parents) as the owner's alone (0700), and narrows an
    // existing one that others can reach: message text, audio, logs and caches are no business of
    // other local users. Empty when it cannot be created.
    static QString ensuredPrivate(const QString &path);
    // What the app's own data, cache and log files are created with (0600), and its folders (0700).
    static constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    static constexpr QFileDevice::Permissions kPrivateFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Opens a save file for writing as the owner's alone before a byte is written; the file that
    // replaces the target on commit keeps that.
    [[nodiscard]] static bool openPrivate(QSaveFile &file);
};

} // namespace vexo
