#pragma once

#include "common/wire_tree.h"

#include <QString>

#include <optional>

namespace vexo {

// How much of the user's cloud storage is in use, in percent: never negative, may pass 100.
struct PrivateCloudCapacity
{
    double usedPercent = 0;

    // Reads "usedPercent", "usedBytes" and "totalQuotaBytes" (numbers or numeric text; else 0)
    // and derives the percentage from the byte figures where the server's own is missing or low.
    [[nodiscard]] static PrivateCloudCapacity fromJson(const json::WireValue &json);
    // Rounded to the nearest integer, halves away from zero, then "%".
    [[nodiscard]] QString usedPercentLabel() const;
};

// A capacity request the server answered without success.
struct PrivateCloudApiError
{
    QString resCode;                   // "EMPTY" for a successful answer without content, "UNKNOWN" without a code
    std::optional<QString> resMessage;

    [[nodiscard]] QString toString() const;
};

} // namespace vexo
