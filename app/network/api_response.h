#pragma once

#include "common/wire_tree.h"

#include <QString>

#include <memory>
#include <optional>

namespace vexo {

// One envelope as the account client reads it. Success is only an unchanged "OK": no trimming, no
// case folding, "200" is not success here (unlike HttpJson::isOk).
struct ApiResponse
{
    QString resCode;
    QString resMessage;
    // "resContent" when it is an object.
    std::optional<json::WireValue> resContent;
    // "resContent" as sent, whatever its type (verifyToken answers true or false); undefined when absent.
    json::WireValue rawContent;
    // The answer's tree, which resContent and rawContent point into.
    std::shared_ptr<const json::WireTree> tree;

    [[nodiscard]] bool isSuccess() const { return resCode == QLatin1String("OK"); }
};

} // namespace vexo
