#include "host/host_window.h"

#include "platform/engine/engine_api.h"

#include <QLibrary>

namespace vexo::host {

HostWindow::HostWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vexo CN"));
    setGeometry(10, 10, 1280, 720);
}

void *resolveAppEntry(const QString &appLibraryPath)
{
    QLibrary library(appLibraryPath);
    if (!library.load()) {
        qWarning("[Host] cannot load %s: %s", qPrintable(appLibraryPath), qPrintable(library.errorString()));
        return nullptr;
    }
    auto entry = reinterpret_cast<void *>(library.resolve(kVexoAppEntrySymbol));
    if (!entry)
        qWarning("[Host] %s has no entry %s", qPrintable(appLibraryPath), kVexoAppEntrySymbol);
    return entry;
}

} // namespace vexo::host
