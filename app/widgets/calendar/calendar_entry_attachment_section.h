#pragma once

#include "models/calendar_entry_form.h"

#include <QWidget>

#include <functional>

namespace vexo {

// The entry form's attachments: a row per item (uploading with its bar, failed with retry, done
// with its size), each removable, then the add button while there is room. UI thread only.
class CalendarEntryAttachmentSection : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QList<CalendarEntryAttachmentItem> items;
        // Empty: the section offers no way to add or retry.
        std::function<void()> onPick;
        std::function<void(quint64 id)> onRetry;
        std::function<void(quint64 id)> onRemove;
        qsizetype maxCount = CalendarEntryForm::kMaxAttachments;
    };

    explicit CalendarEntryAttachmentSection(Inputs inputs, QWidget *parent = nullptr);

    // A running upload's bar moves without building the rows again.
    void showUploadProgress(quint64 id, double progress);

private:
    QWidget *buildAttachmentRow(const CalendarEntryAttachmentItem &item);

    Inputs m_inputs;
};

} // namespace vexo
