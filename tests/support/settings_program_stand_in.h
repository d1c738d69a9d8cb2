#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vexo::test {

// The desktop's settings program as a script of the test's own, alone on the PATH: it notes the
// arguments it was started with, in a file that appears whole. The PATH comes back when the object goes.
class SettingsProgramStandIn
{
public:
    explicit SettingsProgramStandIn(const QString &folder)
        : m_savedPath(qgetenv("PATH")), m_arguments(folder + QStringLiteral("/settings.args"))
    {
        QFile script(folder + QStringLiteral("/gnome-control-center"));
        if (script.open(QIODevice::WriteOnly)) {
            // Written aside and moved into place: a test that sees the file sees all of it. The PATH
            // holds only this folder, so the mover is named in full.
            const QByteArray target = QFile::encodeName(m_arguments);
            script.write("#!/bin/sh\necho \"$@\" > '" + target + ".part' && /bin/mv -f '" + target + ".part' '"
                         + target + "'\n");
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
