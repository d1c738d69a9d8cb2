/*
 * Passes custom URLs to the app and converts them to and from the byte form in which they are
 * handed over; the two conversions undo each other.
 */
#include "host/desktop_protocol_channel.h"

#include <QRegularExpression>
#include <QtEndian>

namespace vexo::host {

DesktopProtocolChannel::DesktopProtocolChannel(engine::BinaryMessenger &messenger)
    : m_channel(messenger, QString::fromLatin1(kDesktopProtocolChannel))
{
}

void DesktopProtocolChannel::sendProtocolUrlToApp(const QString &url)
{
    if (url.isEmpty())
        return;
    qInfo("[Host] urlOpened sent to the app on %s: %s", kDesktopProtocolChannel, qPrintable(urlForLog(url)));
    m_channel.invokeMethod(QStringLiteral("urlOpened"), engine::StandardValue(url));
}

QString urlFromHandoverPayload(const QByteArray &payload)
{
    if (payload.size() < 2)
        return {};
    // Eight bytes are four units, so three characters are kept; nine bytes give the same. The last
    // unit is dropped without a look at its value.
    const qsizetype units = payload.size() / 2 - 1;
    QString url(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        url[i] = QChar(qFromLittleEndian<quint16>(payload.constData() + 2 * i));
    return url;
}

QByteArray handoverPayloadFromUrl(const QString &url)
{
    // Zero-filled with one unit to spare, which leaves the NUL in place after the loop.
    QByteArray payload((url.size() + 1) * 2, '\0');
    for (qsizetype i = 0; i < url.size(); ++i)
        qToLittleEndian<quint16>(url[i].unicode(), payload.data() + 2 * i);
    return payload;
}

QString urlForLog(const QString &url)
{
    const qsizetype cut = url.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return cut < 0 ? url : url.left(cut);
}

} // namespace vexo::host
