#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vexo {

// The due date of a minutes task: free text, of which "yyyy-MM-dd" and "yyyy-MM-ddTHH:mm" at its
// start are understood as dates. A date that does not exist (the 30th of February) is no date.
class MeetingMinutesTaskDueAt
{
public:
    // The date at the start of the text, or none.
    [[nodiscard]] static std::optional<QDate> dateOf(const QString &text);
    // The "HH:mm" time after the date, or none.
    [[nodiscard]] static std::optional<QTime> timeOf(const QString &text);
    // The date the picker opens on: the text's date, else today.
    [[nodiscard]] static QDate parseInitial(const QString &text, const QDate &today);
    // The text to show: the date in the locale's year, abbreviated month and day; any other text
    // trimmed, as typed.
    [[nodiscard]] static QString formatDetailDisplay(const QString &text, const QString &localeName);
    // The new due text after picking a date: the old value's time stays with the new date.
    [[nodiscard]] static QString withPickedDate(const QString &current, const QDate &picked);
};

} // namespace vexo
