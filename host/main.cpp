#include "host/host_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString appLibrary = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    if (!vexo::host::resolveAppEntry(appLibrary))
        return 1;

    vexo::host::HostWindow window;
    window.show();
    qInfo("[Host] main window shown");
    return app.exec();
}
