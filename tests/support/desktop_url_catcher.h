#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <utility>

namespace vexo::test {

// Takes the URLs of one scheme that the app hands to the desktop, for as long as it lives, so a test sees
// what would have opened without opening anything.
class DesktopUrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit DesktopUrlCatcher(QString scheme)
        : m_scheme(std::move(scheme))
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~DesktopUrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }

private:
    QString m_scheme;
};

} // namespace vexo::test
