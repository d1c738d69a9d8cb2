#pragma once

#include "models/calendar_entry_form.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;

namespace vexo {

class CalendarEntryAttachmentSection;
class CalendarEntryKindTabsMotion;
class VexoButton;

// The entry page's edit form: every editable value of one schedule in a scrolling column, the
// picked values through our own popovers. It edits the page's CalendarEntryForm in place and asks
// the page to build it again after a change that alters its rows.
class CalendarEntryFormView : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        CalendarEntryForm *form = nullptr;
        std::optional<QString> validationMessage;
        // A change that moves rows or values shown elsewhere: the page builds the form again.
        std::function<void()> onRebuild;
        // Outlives the rebuilds, so a new type glides to its tab; none: the tab shows at once.
        CalendarEntryKindTabsMotion *kindTabsMotion = nullptr;
        std::function<void()> onCancel;
        std::function<void(quint64 id)> onRemoveAttachment;
        // Empty: the form offers no way to add or retry attachments.
        std::function<void()> onPickAttachments;
        std::function<void(quint64 id)> onRetryAttachment;
        // The meeting notes row: the page reads the offered notes and opens their picker at anchor.
        std::function<void(QWidget *anchor)> onSelectMeetingReferences;
        // The place row: the page reads the recent places and opens the place card at anchor.
        std::function<void(QWidget *anchor)> onSelectLocation;
        // A range chosen on the time card clears a save's inline error.
        std::function<void()> onTimesChosen;
        QDate today;
        int firstWeekday = 1;
        int scrollOffset = 0;
        std::function<void(int offset)> onScrolled;
    };

    explicit CalendarEntryFormView(Inputs inputs, QWidget *parent = nullptr);

    // A running upload's bar moves without building the form again.
    void showUploadProgress(quint64 id, double progress);

private:
    // The value button of an option row, named key.
    QWidget *optionRow(const QString &label, const QString &value, const QString &key,
                       std::function<void(QWidget *anchor)> onPick, QWidget *parent);
    QWidget *textRow(const QString &label, QString CalendarEntryForm::*field, const QString &key, int rows,
                     QWidget *parent);

    QCoro::Task<void> editScheduleTime(QWidget *anchor);
    QCoro::Task<void> selectTravelDate(QWidget *anchor);
    QCoro::Task<void> selectRepeat(QWidget *anchor);
    QCoro::Task<void> selectReminder(QWidget *anchor);
    QCoro::Task<void> selectHeartRate(QWidget *anchor);
    QCoro::Task<void> selectSportDuration(QWidget *anchor);
    void changed();

    Inputs m_inputs;
    QScrollArea *m_scroll = nullptr;
    CalendarEntryAttachmentSection *m_attachments = nullptr;
};

} // namespace vexo
