#include "widgets/meeting_detail/meeting_share_button.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_share_picker.h"

#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

MeetingSharePopoverLayout meetingSharePopoverLayout(Qt::LayoutDirection direction, bool hasRealtimeInterpretation,
                                                    bool hasTranslation, qsizetype templateNoteCount)
{
    MeetingSharePopoverLayout layout;
    // The popover's start and end are the screen's left and right, so mirroring is ours to do.
    layout.placement = direction == Qt::RightToLeft ? VexoPopoverPlacement::bottomStart : VexoPopoverPlacement::bottomEnd;
    layout.estimatedHeight = hasRealtimeInterpretation ? 368 : 320;
    if (hasTranslation)
        layout.estimatedHeight += 48;
    if (templateNoteCount > 0)
        layout.estimatedHeight += double(templateNoteCount + 1) * 40 + 96;
    return layout;
}

MeetingShareButton::MeetingShareButton(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_controller(new VexoPopoverController(this))
{
    const S s = windowTexts(parent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new VexoButton(s.meetingShare(), [this] { openPicker(); },
                              { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs,
                                .loading = m_inputs.busy }, nullptr);
    m_button->setObjectName(QStringLiteral("meeting-share-button"));
    m_button->setEnabledFlag(!m_inputs.busy);
    const MeetingSharePopoverLayout placement = meetingSharePopoverLayout(
        layoutDirection(), m_inputs.hasRealtimeInterpretation, m_inputs.hasTranslation, m_inputs.templateNotes.size());
    VexoPopover::Options options;
    options.controller = m_controller;
    options.placement = placement.placement;
    options.estimatedContentHeight = placement.estimatedHeight;
    options.contentMaxWidth = placement.contentWidth;
    options.minWidth = placement.contentWidth;
    options.openOnClick = false;
    options.openOnHover = false;
    options.semanticLabel = s.meetingSharePickerDismiss();
    QPointer<MeetingShareButton> self(this);
    options.contentBuilder = [self](std::function<void()> close) -> QWidget * {
        if (!self)
            return nullptr;
        MeetingSharePickerModel model(self->m_inputs.hasRealtimeInterpretation, self->m_inputs.hasTranslation,
                                      self->m_inputs.templateNotes);
        return new MeetingSharePicker(std::move(model), close, [self, close](const MeetingShareSelection &selection) {
            close();
            // The popover is gone before the page starts creating the link.
            if (self && self->m_inputs.onShare)
                self->m_inputs.onShare(selection);
        }, self); // built inside the window for its texts; the popover moves it onto its panel
    };
    m_popover = new VexoPopover(m_button, std::move(options), this);
    layout->addWidget(m_popover);
    if (m_inputs.shellNavigation) {
        connect(m_inputs.shellNavigation.get(), &StateHolderBase::changed, this, [this] {
            if (m_inputs.shellNavigation->state() != QLatin1String("meeting"))
                closePicker();
        });
    }
}

void MeetingShareButton::openPicker()
{
    if (m_inputs.busy)
        return;
    m_controller->open();
}

void MeetingShareButton::closePicker()
{
    m_controller->close();
}

void MeetingShareButton::hideEvent(QHideEvent *event)
{
    // Another page or a dialog took the meeting's place: the picker does not stay behind.
    closePicker();
    QWidget::hideEvent(event);
}

} // namespace vexo
