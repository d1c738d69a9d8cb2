#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace vexo::test {

// Gives the app a data folder of its own (the support folder, with the per-user disk caches) for
// as long as this lives. The test process shares one folder otherwise, so a copy one case left
// for a user would open the next case's screen as that user's "last time".
class PrivateAppDataFolder
{
public:
    PrivateAppDataFolder()
        : m_hadPrevious(qEnvironmentVariableIsSet(kName)), m_previous(qgetenv(kName))
    {
        qputenv(kName, m_root.path().toUtf8());
    }
    ~PrivateAppDataFolder()
    {
        if (m_hadPrevious)
            qputenv(kName, m_previous);
        else
            qunsetenv(kName);
    }
    PrivateAppDataFolder(const PrivateAppDataFolder &) = delete;
    PrivateAppDataFolder &operator=(const PrivateAppDataFolder &) = delete;

    [[nodiscard]] bool isValid() const { return m_root.isValid(); }

private:
    // Where Qt looks for the app's data location on this platform, read anew on every lookup.
    static constexpr const char *kName = "XDG_DATA_HOME";
    QTemporaryDir m_root;
    bool m_hadPrevious;
    QByteArray m_previous;
};

} // namespace vexo::test
