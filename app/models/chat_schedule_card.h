#pragma once

#include <QDateTime>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

enum class ChatScheduleCardStatus { notCreated, created, updated, completed, query, pendingUpdate, pendingDelete };

// The status whose wire code (1 to 7) the value gives; notCreated when none matches.
[[nodiscard]] ChatScheduleCardStatus chatScheduleCardStatusFromCode(const QCborValue &code);

struct ChatScheduleCardItem
{
    QString scheduleId;
    QString scheduleRuleId;
    QString title;
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime;
};

// A chat answer's schedule card ("ScheduleCreateCard", "FocusCard").
struct ChatScheduleCardData
{
    ChatScheduleCardStatus status = ChatScheduleCardStatus::notCreated;
    QList<ChatScheduleCardItem> items;
    QStringList selectedIds;

    // The block's text and extra value. Never fails: a title or icon of the wrong type reads as
    // absent, so one odd row does not lose the card.
    [[nodiscard]] static std::optional<ChatScheduleCardData> tryParse(const QString &text, const QCborValue &extra);
    [[nodiscard]] bool isConfirmed(const ChatScheduleCardItem &item) const;
};

} // namespace vexo
