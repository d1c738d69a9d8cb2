#pragma once

#include <QMainWindow>

namespace vexo::host {

// The main top-level window. Created hidden; shown once the app has drawn its first frame.
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(QWidget *parent = nullptr);
};

// Loads data/app.so beside the executable and resolves its entry; logs and returns null on failure.
[[nodiscard]] void *resolveAppEntry(const QString &appLibraryPath);

} // namespace vexo::host
