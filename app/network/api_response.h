#pragma once

#include <QString>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace vexo {

// One envelope as the account client reads it. Success is only an unchanged "OK": no trimming, no
// case folding, "200" is not success here (unlike HttpJson::isOk).
template<class T = QJsonObject>
struct ApiResponse
{
    QString resCode;
    QString resMessage;
    std::optional<T> resContent;
    // "resContent" as sent, whatever its type (verifyToken answers true or false).
    QJsonValue rawContent;

    [[nodiscard]] bool isSuccess() const { return resCode == QLatin1String("OK"); }
};

} // namespace vexo
