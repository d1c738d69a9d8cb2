#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

namespace vexo {

// The typed values of the schedule types that have their own fields.
enum class CalendarEntryTypeText
{
    meetingUrl,
    cinema,
    movieSeat,
    flightNumber,
    flightSeat,
    boardingGate,
    trainNumber,
    departureStation,
    arrivalStation,
    trainSeat,
    ticketGate,
};

// The fields of one schedule type (meeting, exercise, movie, flight, train) in a column; any other
// type shows nothing and takes no room. The form keeps every value: the group shows them and
// reports edits and picks, each pick with the row its popover opens at. UI thread only.
class CalendarEntryScheduleTypeFields : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        int scheduleType = -1;
        QString departureDateText;
        QString sportDurationText;
        QString heartRateText;
        qsizetype linkedMeetingCount = 0;
        QHash<CalendarEntryTypeText, QString> texts;
        std::function<void(CalendarEntryTypeText field, const QString &text)> onTextChanged;
        std::function<void(QWidget *anchor)> onPickSportDuration;
        std::function<void(QWidget *anchor)> onPickHeartRate;
        std::function<void(QWidget *anchor)> onPickMeetingNotes;
        std::function<void(QWidget *anchor)> onPickDepartureDate;
    };

    explicit CalendarEntryScheduleTypeFields(Inputs inputs, QWidget *parent = nullptr);

private:
    void addText(CalendarEntryTypeText field, const QString &label, const QString &key, bool capitals = false);
    void addPick(const QString &label, const QString &value, const QString &key,
                 const std::function<void(QWidget *anchor)> &onPick);

    Inputs m_inputs;
};

} // namespace vexo
