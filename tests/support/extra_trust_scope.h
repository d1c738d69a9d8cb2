#pragma once

#include "network/extra_trust.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace vexo::test {

// Names a PEM of authorities for the app to trust besides the system's while it lives (the
// stand-in's loopback certificate); nothing named after.
class ExtraTrustScope
{
public:
    explicit ExtraTrustScope(const QByteArray &pem)
    {
        QFile file(m_dir.filePath(QStringLiteral("trusted.pem")));
        m_ok = !pem.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size();
        file.close();
        if (m_ok)
            qputenv(kExtraCaFileVariable, file.fileName().toLocal8Bit());
    }
    ~ExtraTrustScope() { qunsetenv(kExtraCaFileVariable); }
    ExtraTrustScope(const ExtraTrustScope &) = delete;
    ExtraTrustScope &operator=(const ExtraTrustScope &) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

} // namespace vexo::test
