#pragma once

#include "common/wire_tree.h"

#include <QDateTime>
#include <QCborMap>
#include <QString>

#include <optional>

namespace vexo {

// One notification of the message center.
struct MessageCenterItem
{
    QString messageId;
    QString type; // "meeting", "translation", "system" or general
    QString title;
    std::optional<QString> body;
    std::optional<QString> relatedId;
    std::optional<QString> relatedTitle;
    std::optional<QString> landingPage;
    QString createdAt;
    std::optional<QString> readAt;

    [[nodiscard]] static MessageCenterItem fromJson(const QCborMap &json);
    [[nodiscard]] static MessageCenterItem fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;

    [[nodiscard]] bool isRead() const { return readAt && !readAt->trimmed().isEmpty(); }
    // A meeting message, whatever the case and spacing of its type.
    [[nodiscard]] bool isMeeting() const
    {
        return type.trimmed().compare(QLatin1String("meeting"), Qt::CaseInsensitive) == 0;
    }
    // A copy read at the given instant (now when none), written as local ISO time without zone.
    [[nodiscard]] MessageCenterItem markRead(const std::optional<QDateTime> &at = std::nullopt) const;
    [[nodiscard]] std::optional<QDateTime> createdDateTime() const;
};

} // namespace vexo
