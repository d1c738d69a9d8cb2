/*
 * Puts a share button on the page and opens a content picker in a popover anchored to it. A click
 * goes through openPicker to the controller, the popover's content builder makes a picker from the
 * current inputs, and a confirmed selection closes the popover before it reaches onShare. New
 * inputs update the button and an existing picker in place. If they change the height estimate,
 * the popover is built again, at once when closed and otherwise after it closes.
 */
#include "widgets/meeting_detail/meeting_share_button.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_share_picker.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

MeetingSharePopoverLayout meetingSharePopoverLayout(Qt::LayoutDirection direction, bool hasRealtimeInterpretation,
                                                    bool hasTranslation, qsizetype templateNoteCount)
{
    MeetingSharePopoverLayout layout;
    // The popover's start and end are the screen's left and right, so mirroring is ours to do.
    layout.placement = direction == Qt::RightToLeft ? VexoPopoverPlacement::bottomStart : VexoPopoverPlacement::bottomEnd;
    // With interpretation, translation and two notes the estimate is 368 + 48 + 3 * 40 + 96 = 632;
    // with none of them it stays 320.
    layout.estimatedHeight = hasRealtimeInterpretation ? 368 : 320;
    if (hasTranslation)
        layout.estimatedHeight += 48;
    // The one added to the count is the box for the default minutes, which the picker lists before
    // the notes.
    if (templateNoteCount > 0)
        layout.estimatedHeight += double(templateNoteCount + 1) * 40 + 96;
    return layout;
}

namespace {

// What the picker shows of the notes: a redraw that changes nothing of it leaves the picker alone.
bool shareButtonNotesLookAlike(const QList<MeetingTemplateNote> &a, const QList<MeetingTemplateNote> &b)
{
    // The form of std::equal with both end iterators also compares lengths, so an added or removed
    // note counts as a change, and so does a new order.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const MeetingTemplateNote &x, const MeetingTemplateNote &y) {
        return x.noteId == y.noteId && x.status == y.status && x.tabLabel() == y.tabLabel()
            && x.shareSummaryTemplateId() == y.shareSummaryTemplateId();
    });
}

} // namespace

MeetingShareButton::MeetingShareButton(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_controller(new VexoPopoverController(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildPopover();
    connect(m_controller, &VexoPopoverController::changed, this, [this] {
        if (!m_controller->isOpen() && m_popoverStale)
            QTimer::singleShot(0, this, [this] {
                // Asked again because the picker may have been reopened, or setInputs may have
                // rebuilt the popover, before the timer ran.
                if (!m_controller->isOpen() && m_popoverStale)
                    buildPopover();
            });
    });
    if (m_inputs.shellNavigation) {
        connect(m_inputs.shellNavigation.get(), &StateHolderBase::changed, this, [this] {
            if (m_inputs.shellNavigation->state() != QLatin1String("meeting"))
                closePicker();
        });
    }
}

MeetingSharePopoverLayout MeetingShareButton::popoverLayout() const
{
    return meetingSharePopoverLayout(layoutDirection(), m_inputs.hasRealtimeInterpretation, m_inputs.hasTranslation,
                                     m_inputs.templateNotes.size());
}

void MeetingShareButton::buildPopover()
{
    // The popover keeps its placement estimate from construction, so a changed estimate means a new one.
    m_popoverStale = false;
    if (m_popover) {
        m_popover->hide();
        m_popover->deleteLater();
    }
    const S s = windowTexts(this);
    // Each build makes a new button, so a pointer taken earlier from button() is out of date after
    // a rebuild.
    m_button = new VexoButton(s.meetingShare(), [this] { openPicker(); },
                              { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs }, nullptr);
    m_button->setObjectName(QStringLiteral("meeting-share-button"));
    // A rebuild can happen while busy, and the new button starts without that state.
    syncButton();
    const MeetingSharePopoverLayout placement = popoverLayout();
    m_builtHeight = placement.estimatedHeight;
    VexoPopover::Options options;
    options.controller = m_controller;
    options.placement = placement.placement;
    options.estimatedContentHeight = placement.estimatedHeight;
    options.contentMaxWidth = placement.contentWidth;
    options.minWidth = placement.contentWidth;
    // The popover does not open by itself: the button's handler goes through openPicker, which
    // refuses while busy.
    options.openOnClick = false;
    options.openOnHover = false;
    options.semanticLabel = s.meetingSharePickerDismiss();
    // The lambdas below are held by the popover and the picker, so they check through this pointer
    // whether the share button still exists.
    QPointer<MeetingShareButton> self(this);
    options.contentBuilder = [self](std::function<void()> close) -> QWidget * {
        if (!self)
            return nullptr;
        // Reads m_inputs when the builder runs, not when the popover was made, so inputs set in
        // between are included.
        MeetingSharePickerModel model(self->m_inputs.hasRealtimeInterpretation, self->m_inputs.hasTranslation,
                                      self->m_inputs.templateNotes);
        self->m_picker = new MeetingSharePicker(std::move(model), close, [self, close](const MeetingShareSelection &selection) {
            close();
            // The popover is gone before the page starts creating the link.
            if (self && self->m_inputs.onShare)
                self->m_inputs.onShare(selection);
        }, self); // built inside the window for its texts; the popover moves it onto its panel
        return self->m_picker;
    };
    m_popover = new VexoPopover(m_button, std::move(options), this);
    layout()->addWidget(m_popover);
}

void MeetingShareButton::syncButton()
{
    // Starts from the button's present options so that its variant and size stay as built.
    VexoButton::Options look = m_button->options();
    look.loading = m_inputs.busy;
    m_button->setOptions(look);
    m_button->setEnabledFlag(!m_inputs.busy);
    m_button->setLabel(windowTexts(this).meetingShare());
}

void MeetingShareButton::setInputs(Inputs inputs)
{
    // The constructor connected to this holder once. With another one here, its lambda would read
    // the new holder's state on the old holder's signal.
    inputs.shellNavigation = m_inputs.shellNavigation;
    // Compared before m_inputs is replaced below. A change of busy or onShare alone does not
    // redraw the picker.
    const bool factsChanged = inputs.hasRealtimeInterpretation != m_inputs.hasRealtimeInterpretation
        || inputs.hasTranslation != m_inputs.hasTranslation || !shareButtonNotesLookAlike(inputs.templateNotes, m_inputs.templateNotes);
    m_inputs = std::move(inputs);
    syncButton();
    if (factsChanged && m_picker)
        m_picker->setFacts(m_inputs.hasRealtimeInterpretation, m_inputs.hasTranslation, m_inputs.templateNotes);
    // Rebuilding under an open picker would take it away with its ticks, so then only the flag is
    // set and the controller's changed handler does the work later.
    if (popoverLayout().estimatedHeight != m_builtHeight) {
        if (m_controller->isOpen())
            m_popoverStale = true;
        else
            buildPopover();
    }
}

MeetingSharePicker *MeetingShareButton::picker() const
{
    // The open state decides, since the pointer alone could still name the picker of a popover
    // that has closed.
    return m_controller->isOpen() ? m_picker.data() : nullptr;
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
