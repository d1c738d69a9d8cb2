#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vexo::test {

// The desktop's settings program as a script of the test's own, alone on the PATH: it notes the
// arguments it was started with. The PATH comes back when the object goes.
class SettingsProgramStandIn
{
public:
    explicit SettingsProgramStandIn(const QString &folder)
        : m_savedPath(qgetenv("PATH")), m_arguments(folder + QStringLiteral("/settings.args"))
    {
        QFile script(folder + QStringLiteral("/gnome-control-center"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(m_arguments) + "'\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~SettingsProgramStandIn() { qputenv("PATH", m_savedPath); }
    SettingsProgramStandIn(const SettingsProgramStandIn &) = delete;
    SettingsProgramStandIn &operator=(const SettingsProgramStandIn &) = delete;

    // Where the arguments of its last start are written.
    [[nodiscard]] const QString &argumentsFile() const { return m_arguments; }

private:
    QByteArray m_savedPath;
    QString m_arguments;
};

} // namespace vexo::test
