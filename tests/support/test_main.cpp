// Shared GoogleTest main: a Qt application object and private XDG folders for every test process.

#include <QApplication>
#include <QTemporaryDir>
#include <QtWebEngineWidgets/QtWebEngineWidgets>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void pointFoldersAt(const QString &root)
{
    const struct
    {
        const char *name;
        const char *sub;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &folder : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(folder.sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(folder.name, path.toUtf8());
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/vexo-test-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a private test folder\n");
        return 2;
    }
    pointFoldersAt(root.path());

    if (qEnvironmentVariableIntValue("VEXO_TEST_DISPLAY") == 0)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // The web engine needs shared GL contexts before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vexo"));
    QCoreApplication::setApplicationName(QStringLiteral("vexo-tests"));

    return RUN_ALL_TESTS();
}
