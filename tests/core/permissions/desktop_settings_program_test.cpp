#include "services/core/desktop_permissions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using vexo::DesktopPermissionKind;
using vexo::DesktopPermissions;

namespace {

// A PATH of its own for the test; the old one comes back afterwards.
class PathScope
{
public:
    explicit PathScope(const QString &path) : m_saved(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(path)); }
    ~PathScope() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// A settings program that writes the arguments it was started with next to itself.
void installProgram(const QDir &dir, const QString &name)
{
    QFile script(dir.filePath(name));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(dir.filePath(name + QStringLiteral(".args"))) + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString startedWith(const QDir &dir, const QString &name)
{
    QFile args(dir.filePath(name + QStringLiteral(".args")));
    QElapsedTimer clock;
    clock.start();
    // The shell makes the file before echo writes its line (even an empty one ends in a newline).
    while (args.size() == 0 && clock.elapsed() < 5000)
        QThread::msleep(20);
    if (!args.open(QIODevice::ReadOnly))
        return QStringLiteral("<not started>");
    return QString::fromUtf8(args.readAll()).trimmed();
}

} // namespace

// The desktop's own settings program opens at the kind's page; GNOME's comes first.
TEST(DesktopSettingsProgram, TheDesktopsSettingsProgramOpensAtTheKindsPage)
{
    struct Case
    {
        DesktopPermissionKind kind;
        QStringList programs;
        const char *started;
        const char *arguments;
    };
    using K = DesktopPermissionKind;
    for (const Case &c : {Case{K::microphone, {"systemsettings"}, "systemsettings", "kcm_pulseaudio"},
                          Case{K::notifications, {"systemsettings", "gnome-control-center"}, "gnome-control-center", "notifications"},
                          Case{K::microphone, {"gnome-control-center"}, "gnome-control-center", "sound"},
                          Case{K::camera, {"gnome-control-center"}, "gnome-control-center", "privacy"},
                          Case{K::location, {"xfce4-settings-manager"}, "xfce4-settings-manager", ""}}) {
        SCOPED_TRACE(std::string(c.started) + " " + c.arguments);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (const QString &program : c.programs)
            installProgram(dir, program);
        PathScope path(folder.path());
        const DesktopPermissions::Options options;
        EXPECT_TRUE(DesktopPermissions(options).openSystemSettings(c.kind));
        EXPECT_EQ(startedWith(dir, QString::fromLatin1(c.started)), QString::fromLatin1(c.arguments));
    }
}

TEST(DesktopSettingsProgram, WithoutASettingsProgramTheAnswerIsFalse)
{
    QTemporaryDir folder;
    QFile notAProgram(QDir(folder.path()).filePath("gnome-control-center"));
    ASSERT_TRUE(notAProgram.open(QIODevice::WriteOnly)); // not executable
    notAProgram.close();
    PathScope path(folder.path());
    const DesktopPermissions::Options options;
    const DesktopPermissions permissions(options);
    for (const DesktopPermissionKind kind : vexo::allDesktopPermissionKinds())
        EXPECT_FALSE(permissions.openSystemSettings(kind));
}
