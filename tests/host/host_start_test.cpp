#include "host/host_window.h"
#include "platform/engine/engine_api.h"

#include <QLibrary>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class RecordingEngine : public vexo::engine::EngineInstance
{
public:
    vexo::engine::BinaryMessenger &messenger() override { std::abort(); }
    void setRootWidget(QWidget *root) override { this->root.reset(root); }
    QStringList entryArguments() const override { return {}; }
    qint64 windowId() const override { return 0; }
    QString windowArguments() const override { return {}; }

    std::unique_ptr<QWidget> root;
};

} // namespace

TEST(AppLibrary, EntryInstallsARootWidget)
{
    auto entry = reinterpret_cast<VexoAppEntryFunction>(
        vexo::host::resolveAppEntry(QStringLiteral(VEXO_BIN_DIR "/data/app.so")));
    ASSERT_NE(entry, nullptr);
    RecordingEngine engine;
    EXPECT_TRUE(entry(&engine));
    ASSERT_NE(engine.root, nullptr);
    EXPECT_FALSE(entry(nullptr));
}

TEST(AppLibrary, MissingLibraryResolvesToNull)
{
    EXPECT_EQ(vexo::host::resolveAppEntry(QStringLiteral("/nonexistent/app.so")), nullptr);
}

TEST(SystemAudioPlugin, ExportsRegistration)
{
    QLibrary plugin(QStringLiteral(VEXO_BIN_DIR "/libvexo_system_audio_plugin.so"));
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    EXPECT_NE(plugin.resolve("vexo_system_audio_plugin_register"), nullptr);
}

TEST(HostProgram, StartsAndShowsMainWindow)
{
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(VEXO_BIN_DIR "/vexo-cn"));
    ASSERT_TRUE(host.waitForStarted());
    QByteArray output;
    while (!output.contains("[Host] main window shown") && host.waitForReadyRead(15000))
        output += host.readAll();
    EXPECT_TRUE(output.contains("[Host] main window shown")) << output.toStdString();
    host.kill();
    host.waitForFinished();
}
