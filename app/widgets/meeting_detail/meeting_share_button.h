#pragma once

#include "models/meeting_template_note.h"
#include "providers/provider.h"
#include "services/meeting/meeting_share_picker.h"
#include "widgets/base/vexo_popover.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class MeetingSharePicker;
class VexoButton;

// Where the share picker opens: below the button, at its end edge (its start edge in
// right-to-left text), 240 wide, and how tall it is expected to be, which lets the popover turn
// upwards when the window has no room below.
struct MeetingSharePopoverLayout
{
    VexoPopoverPlacement placement = VexoPopoverPlacement::bottomEnd;
    double contentWidth = 240;
    double estimatedHeight = 320;
};
[[nodiscard]] MeetingSharePopoverLayout meetingSharePopoverLayout(Qt::LayoutDirection direction, bool hasRealtimeInterpretation,
                                                                  bool hasTranslation, qsizetype templateNoteCount);

// The header's share button: opens the content picker in a popover and hands the confirmed
// selection on after the popover closed. While busy it spins and opens nothing. New inputs are
// taken in place, so an open picker stays open (with its ticks) while the page redraws.
class MeetingShareButton : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        bool busy = false;
        bool hasRealtimeInterpretation = false;
        bool hasTranslation = false;
        QList<MeetingTemplateNote> templateNotes;
        std::function<void(const MeetingShareSelection &)> onShare;
        // The shell's selected section; the picker closes when it turns to another than "meeting".
        std::shared_ptr<StateHolder<QString>> shellNavigation;
    };

    explicit MeetingShareButton(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] VexoButton *button() const { return m_button; }
    [[nodiscard]] VexoPopover *popover() const { return m_popover; }
    [[nodiscard]] bool isPickerOpen() const { return m_controller->isOpen(); }
    [[nodiscard]] bool hasTranslation() const { return m_inputs.hasTranslation; }
    // The open picker; none while the popover is closed.
    [[nodiscard]] MeetingSharePicker *picker() const;
    // What the page now shows; the shell navigation of the first inputs stays.
    void setInputs(Inputs inputs);
    void openPicker();
    void closePicker();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    [[nodiscard]] MeetingSharePopoverLayout popoverLayout() const;
    void buildPopover();
    void syncButton();

    Inputs m_inputs;
    VexoPopoverController *m_controller = nullptr;
    VexoButton *m_button = nullptr;
    VexoPopover *m_popover = nullptr;
    QPointer<MeetingSharePicker> m_picker;
    double m_builtHeight = 0; // the estimate the popover was built with
    bool m_popoverStale = false; // rebuilt once the open picker closes
};

} // namespace vexo
