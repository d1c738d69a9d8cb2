// The real app draws a chat reply's diagram through its helper process: the reply's Mermaid block
// is drawn in vexo-chat-renderer, started by the app, and the web engine never maps into the app.

#include "tests/host/integration/signed_in_host.h"
#include "tests/support/descendant_processes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using vexo::test::HostOnDisplay;

// The processes below pid whose program is name (read from /proc/<pid>/exe).
QStringList processesOf(qint64 pid, const QString &name)
{
    QStringList found;
    for (const QString &child : vexo::test::descendantProcesses()) {
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(child));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (exe.symLinkTarget().endsWith(QLatin1Char('/') + name) && stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            if (line.mid(line.lastIndexOf(')') + 2).split(' ').value(1) == QByteArray::number(pid))
                found << child;
        }
    }
    return found;
}

bool mapsLibrary(qint64 pid, const QByteArray &prefix)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains('/' + prefix);
}

class ChatDiagramHelper : public vexo::test::SignedInHost
{
protected:
    // The composer of the chat home in the 1440 x 900 main window the app opens on a 1920 x 1080 screen.
    static constexpr QPoint kComposer{837, 456};
};

} // namespace

TEST_F(ChatDiagramHelper, AReplysDiagramIsDrawnByTheHelperAndTheWebEngineStaysOutOfTheApp)
{
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    ASSERT_TRUE(app.waitForOutput("[Shell] module \"home\"")) << "not signed in: " << app.output().toStdString();
    ASSERT_TRUE(HostOnDisplay::waitFor([&] { return mainWindow().has_value(); }, 10000));
    settle(1500);
    EXPECT_TRUE(processesOf(app.processId(), QStringLiteral("vexo-chat-renderer")).isEmpty())
        << "the helper ran before any diagram";

    clickMain(kComposer.x(), kComposer.y());
    settle(300);
    // The stand-in's markdown reply ends in a Mermaid flowchart.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("[markdown]")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_FALSE(HasFatalFailure());
    QStringList helpers;
    ASSERT_TRUE(HostOnDisplay::waitFor([&] {
        if (helpers.isEmpty())
            helpers = processesOf(app.processId(), QStringLiteral("vexo-chat-renderer"));
        return app.output().contains("[ChatDiagram] drew a diagram") || !app.running();
    }, 120000)) << app.output().toStdString();
    ASSERT_TRUE(app.output().contains("[ChatDiagram] drew a diagram")) << app.output().toStdString();
    EXPECT_EQ(helpers.size(), 1) << "the app started no helper of its own for the diagram";
    EXPECT_FALSE(mapsLibrary(app.processId(), "libQt6WebEngineCore")) << "the web engine was mapped into the app";
    EXPECT_FALSE(app.output().contains("[ChatDiagram] a diagram shows as code")) << app.output().toStdString();
    // VEXO_CHAT_SNAPSHOT names a folder for a picture of the screen with the reply on show.
    const QString folder = qEnvironmentVariable("VEXO_CHAT_SNAPSHOT");
    if (!folder.isEmpty()) {
        settle(1500);
        QProcess capture;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        capture.setProcessEnvironment(env);
        capture.start(QStringLiteral(VEXO_SOURCE_DIR "/scripts/capture-screen.sh"), {folder + QStringLiteral("/chat_diagram_reply.png")});
        EXPECT_TRUE(capture.waitForFinished(30000));
    }
}
