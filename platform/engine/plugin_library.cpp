#include "platform/engine/plugin_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QSet>
#include <QtDebug>

#include <mutex>

#include <dlfcn.h>

namespace vexo::plugin_library {

namespace {

std::mutex &pluginMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Entries found so far, by the folders searched, library and symbol.
QHash<QByteArray, QFunctionPointer> &foundEntries()
{
    static QHash<QByteArray, QFunctionPointer> found;
    return found;
}

// Libraries already reported as missing, so a screen that asks again does not log again.
QSet<QByteArray> &reportedMissing()
{
    static QSet<QByteArray> reported;
    return reported;
}

void reportOnce(const char *library, const QString &why)
{
    if (reportedMissing().contains(library))
        return;
    reportedMissing().insert(library);
    qWarning().noquote() << QStringLiteral("[EnginePlugin] %1 is not available: %2").arg(QLatin1String(library), why);
}

} // namespace

QStringList searchFolders()
{
    QStringList folders;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&searchFolders), &info) != 0 && info.dli_fname)
        folders << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    if (QCoreApplication::instance())
        folders << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    folders.removeDuplicates();
    return folders;
}

QFunctionPointer resolve(const char *library, const char *symbol)
{
    return resolveIn(searchFolders(), library, symbol);
}

QFunctionPointer resolveIn(const QStringList &folders, const char *library, const char *symbol)
{
    const std::lock_guard lock(pluginMutex());
    const QByteArray key = folders.join(u'\n').toUtf8() + '\n' + library + '\n' + symbol;
    if (const auto found = foundEntries().constFind(key); found != foundEntries().cend())
        return *found;
    QString lastError = QStringLiteral("not found in %1").arg(folders.join(QLatin1String(", ")));
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(library));
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: objects it made and work it queued can outlive any one caller.
        QLibrary plugin(path);
        if (!plugin.load()) {
            lastError = plugin.errorString();
            continue;
        }
        if (QFunctionPointer entry = plugin.resolve(symbol)) {
            foundEntries().insert(key, entry);
            return entry;
        }
        lastError = QStringLiteral("%1 has no entry %2").arg(path, QLatin1String(symbol));
    }
    reportOnce(library, lastError);
    return nullptr;
}

bool isLoaded(const char *library)
{
    // Matched against the names loaded libraries carry (a plug-in's name is its soname).
    void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace vexo::plugin_library
