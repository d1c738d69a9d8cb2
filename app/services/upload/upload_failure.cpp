/*
 * Turns a refused server envelope into one line of text: code "E1" with message "denied" reads
 * "E1: denied".
 */
#include "services/upload/upload_failure.h"

#include "common/json_read.h"

namespace vexo {

QString envelopeFailureText(const json::WireValue &body)
{
    QString code = json::textOrEmpty(json::at(body, "resCode"));
    if (code.isEmpty())
        code = QStringLiteral("UNKNOWN");
    const QString message = json::textOrEmpty(json::at(body, "resMessage"));
    return message.isEmpty() ? code : code + QStringLiteral(": ") + message;
}

} // namespace vexo
