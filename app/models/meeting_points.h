#pragma once

#include "common/wire_tree.h"

#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <optional>

namespace vexo {

// The reading of the points pre-check answer before a recording may start.
struct MeetingPointsPrecheckResult
{
    bool ok = false;
    std::optional<bool> allowed;
    std::optional<QString> accountLevel;
    std::optional<QString> reason;

    // Judges the envelope itself: only an unchanged "OK" resCode is a success.
    [[nodiscard]] static MeetingPointsPrecheckResult fromResponse(const QCborValue &body);
    [[nodiscard]] static MeetingPointsPrecheckResult fromResponse(const json::WireValue &body);
    [[nodiscard]] static MeetingPointsPrecheckResult fail(std::optional<QString> reason = std::nullopt);

    [[nodiscard]] bool isMissingUserId() const;
    [[nodiscard]] bool isNetworkFailure() const;
    [[nodiscard]] bool isFreeAccount() const;
};

// A chat answer's note of how many points a request used.
struct PointsConsumptionCardData
{
    QString type;
    QString text;
    QString amount;

    [[nodiscard]] static std::optional<PointsConsumptionCardData> fromCard(const QCborMap &card);
    [[nodiscard]] static std::optional<PointsConsumptionCardData> fromCard(const json::WireValue &card);
    [[nodiscard]] static std::optional<PointsConsumptionCardData> tryParse(const QString &rawCard);
    [[nodiscard]] bool hasText() const { return !text.trimmed().isEmpty(); }
};

} // namespace vexo
