/*
 * Declares the helpers that build the JSON envelope and those that send it as an HTTP answer, with
 * null content unless the caller passes some.
 */
#pragma once

#include <QHttpServerResponder>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vexo::gateway {

// The gateway's one answer shape: {"resCode", "resMessage", "resContent"}.
[[nodiscard]] QJsonObject envelope(const QString &resCode, const QString &resMessage,
                                   const QJsonValue &resContent = QJsonValue::Null);
[[nodiscard]] QJsonObject okEnvelope(const QJsonValue &resContent = QJsonValue::Null);

void writeOk(QHttpServerResponder &responder, const QJsonValue &resContent = QJsonValue::Null);
// The HTTP status defaults to 200, so a client has to read resCode to notice the failure.
void writeFailure(QHttpServerResponder &responder, const QString &resCode, const QString &resMessage,
                  QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok);

} // namespace vexo::gateway
