#pragma once

#include "services/meeting/meeting_share_picker.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vexo {

class VexoCheckbox;

// What a share link shall contain: the modules and, for meetings with template notes, which
// minutes. Starts from the minutes and the default minutes every time it is built.
class MeetingSharePicker : public QWidget
{
    Q_OBJECT

public:
    MeetingSharePicker(MeetingSharePickerModel model, std::function<void()> onCancel,
                       std::function<void(const MeetingShareSelection &)> onConfirm, QWidget *parent = nullptr);

    [[nodiscard]] const MeetingSharePickerModel &model() const { return m_model; }
    [[nodiscard]] VexoCheckbox *checkbox(const QString &objectName) const;
    // Redraws for what the meeting now offers; the ticks stay where they still apply.
    void setFacts(bool hasRealtimeInterpretation, bool hasTranslation, const QList<MeetingTemplateNote> &notes);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    MeetingSharePickerModel m_model;
    std::function<void()> m_onCancel;
    std::function<void(const MeetingShareSelection &)> m_onConfirm;
    QVBoxLayout *m_frame = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

// The label of a template note in the picker: its tab label, and its status when it is not done.
[[nodiscard]] QString meetingShareMinuteLabel(const class S &s, const MeetingTemplateNote &note);

} // namespace vexo
