/*
 * Wraps results in the shared JSON envelope and writes them to the responder, with success fixed
 * to resCode "OK" and failures taking their code from the caller.
 */
#include "tools/gateway/gateway_envelope.h"

#include <QJsonDocument>

namespace vexo::gateway {

QJsonObject envelope(const QString &resCode, const QString &resMessage, const QJsonValue &resContent)
{
    return QJsonObject{{QStringLiteral("resCode"), resCode},
                       {QStringLiteral("resMessage"), resMessage},
                       {QStringLiteral("resContent"), resContent}};
}

QJsonObject okEnvelope(const QJsonValue &resContent)
{
    return envelope(QStringLiteral("OK"), QStringLiteral("success"), resContent);
}

void writeOk(QHttpServerResponder &responder, const QJsonValue &resContent)
{
    responder.write(QJsonDocument(okEnvelope(resContent)));
}

// The content is left null, so the code and message carry the whole error.
void writeFailure(QHttpServerResponder &responder, const QString &resCode, const QString &resMessage,
                  QHttpServerResponder::StatusCode status)
{
    responder.write(QJsonDocument(envelope(resCode, resMessage)), status);
}

} // namespace vexo::gateway
