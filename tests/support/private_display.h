#pragma once

#include <QProcess>
#include <QString>

namespace vexo::test {

// A private X server (Xvfb) for one test, for what the offscreen platform cannot show: window-manager
// requests, or libraries that act only where a display exists.
class PrivateDisplay
{
public:
    // Blocks until the server accepts clients, at most 20 s.
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // ":<number>", or empty when the server did not start.
    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] bool ok() const { return !m_name.isEmpty(); }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace vexo::test
