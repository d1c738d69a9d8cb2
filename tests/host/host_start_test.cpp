/*
 * Checks the built app library, the system audio plug-in and the host program in the build's
 * output folder. The first two tests go through a broker and a controller given the same project,
 * once with real data and once with a missing folder. The plug-in test only looks up a symbol, and
 * the last runs a copied host as a child process.
 */
#include "platform/engine/engine_view.h"
#include "platform/engine/view_controller.h"
#include "platform/engine/window_broker.h"

#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo::engine;

namespace {

EngineProject builtProject()
{
    EngineProject project;
    project.dataFolder = QStringLiteral(VEXO_BIN_DIR "/data");
    return project;
}

} // namespace

TEST(AppLibrary, EntryInstallsARootWidgetInTheView)
{
    WindowBroker broker(builtProject());
    // Declared after the broker, so it is destroyed first, while the broker that gave its manager
    // still exists.
    ViewController controller(builtProject(), broker.managerFor(0));
    ASSERT_TRUE(controller.hasEngine());
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_TRUE(controller.runApp());
    EXPECT_NE(controller.view()->root(), nullptr);
}

TEST(AppLibrary, MissingLibraryMeansNoEngineAndNoView)
{
    EngineProject project;
    project.dataFolder = QStringLiteral("/nonexistent");
    WindowBroker broker(project);
    ViewController controller(project, broker.managerFor(0));
    EXPECT_FALSE(controller.hasEngine());
    EXPECT_EQ(controller.view(), nullptr);
    EXPECT_FALSE(controller.runApp());
}

TEST(SystemAudioPlugin, ExportsRegistration)
{
    QLibrary plugin(QStringLiteral(VEXO_BIN_DIR "/libvexo_system_audio_plugin.so"));
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    // Looked up by its plain name, so a C++-mangled export would not be found.
    EXPECT_NE(plugin.resolve("vexo_system_audio_plugin_register"), nullptr);
}

TEST(HostProgram, ExitsWithOneWhenTheAppLibraryIsMissing)
{
    // A copy of the host with no data folder beside it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString host = dir.filePath(QStringLiteral("vexo-cn"));
    // QFile::copy carries the permissions over, which keeps the copy executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEXO_BIN_DIR "/vexo-cn"), host));
    QProcess process;
    // Merged, so readAll() below also returns what the host writes to stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(host);
    // False if the host never started or still runs after 30 seconds; the exit code means
    // something only once it has ended.
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray output = process.readAll();
    EXPECT_EQ(process.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("cannot load the app library")) << output.toStdString();
}
