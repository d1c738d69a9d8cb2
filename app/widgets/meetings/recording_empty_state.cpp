/*
 * Fills the empty recordings page with an upload and a record button. The buttons are made first
 * and handed to the base class, then looked up again by object name so that their labels and
 * enabled state can be changed later.
 */
#include "widgets/meetings/recording_empty_state.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>

namespace vexo {

namespace {

// The labels start empty and are set by the constructor's text binding. The object names must
// match those the constructor searches for, or its button pointers would be null.
QWidget *emptyActions(const RecordingEmptyState::Inputs &inputs)
{
    auto *actions = new QWidget; // taken over by the empty state
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    // A missing callback is replaced by an empty one; m_canUpload then keeps the button disabled.
    auto *upload = new VexoButton(QString(), inputs.onUploadRecording ? inputs.onUploadRecording : [] {},
                                  {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::sm}, actions);
    upload->setObjectName(QStringLiteral("meeting-empty-upload-recording"));
    auto *record = new VexoButton(QString(), inputs.onStartRecording,
                                  {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm}, actions);
    record->setObjectName(QStringLiteral("meeting-empty-start-recording"));
    row->addWidget(upload);
    row->addWidget(record);
    return actions;
}

} // namespace

// The base class is built before the members, so the buttons are already among its children when
// findChild() runs.
RecordingEmptyState::RecordingEmptyState(Inputs inputs, QWidget *parent)
    : VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("nav-waveform")),
                      .description = QString(),
                      .layout = VexoEmptyStateLayout::page,
                      .maxTextWidth = 360},
                     emptyActions(inputs), parent),
      m_canUpload(bool(inputs.onUploadRecording)),
      m_upload(findChild<VexoButton *>(QStringLiteral("meeting-empty-upload-recording"))),
      m_record(findChild<VexoButton *>(QStringLiteral("meeting-empty-start-recording")))
{
    // Has to come after the members are set, since it uses both m_upload and m_canUpload.
    setUploadBusy(inputs.uploadBusy);
    setObjectName(QStringLiteral("meeting-records-empty"));
    bindWindowTexts(this, [this](const S &s) {
        // Through the state, which widens each line to its text: a label set directly keeps the
        // width of its first, empty text and wraps after the first word.
        setTexts(s.meetingEmptyTitle(), s.meetingEmptyMessage());
        m_upload->setLabel(s.meetingUploadRecording());
        m_record->setLabel(s.meetingStartRecording());
    });
}

void RecordingEmptyState::setUploadBusy(bool busy)
{
    // The end of a busy phase does not enable the button when no upload callback was given.
    m_upload->setEnabled(m_canUpload && !busy);
}

} // namespace vexo
