/*
 * Offers two ways to add a recording in a popover anchored to a plus button, and reports the
 * choice through signals, leaving the work to whoever is connected. The popover controller opens
 * and closes the menu from code. The rows are made anew from the busy flag and the window's texts
 * when either changes, so no row is edited in place.
 */
#include "widgets/meetings/recording_add_menu.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QHBoxLayout>

namespace vexo {

RecordingAddMenu::RecordingAddMenu(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_controller = new VexoPopoverController(this);
    // A no-op press: the popover opens the menu, and a button without one draws as disabled.
    m_trigger = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("plus")), QString(), [] {}, {}, nullptr);
    m_trigger->setObjectName(QStringLiteral("meeting-add-recording-trigger"));
    VexoPopover::Options options;
    options.controller = m_controller;
    // Right-aligned below the button, mirrored in right-to-left.
    options.placement = vexoBelowAtEnd(layoutDirection());
    options.minWidth = kMinWidth;
    m_popover = new VexoPopover(m_trigger, options, this);
    m_popover->setObjectName(QStringLiteral("meeting-add-recording"));
    layout->addWidget(m_popover);
    // The constructor does not call rebuildActions() itself; the rows are filled through this
    // binding, which also names the button, created without a text.
    bindWindowTexts(this, [this](const S &s) {
        m_trigger->setToolTip(s.meetingAddRecording());
        m_trigger->setAccessibleName(s.meetingAddRecording());
        rebuildActions();
    });
}

void RecordingAddMenu::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The placement was computed from the direction at construction, so a switch between
    // left-to-right and right-to-left has to compute it again.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_popover->setPlacement(vexoBelowAtEnd(layoutDirection()));
}

void RecordingAddMenu::rebuildActions()
{
    const S s = windowTexts(this);
    QList<VexoPopoverAction> actions;
    actions.append({.label = s.meetingUploadNewRecording(),
                    .iconAsset = VexoIcons::assetPath(QStringLiteral("mic")),
                    .onTap = [this] { emit newRecordingChosen(); },
                    .enabled = !m_uploadBusy});
    // With closeOnTap false the menu stays after a tap, so the loading mark from
    // setUploadBusy(true) can be seen in this row.
    actions.append({.label = s.meetingUploadRecording(),
                    .iconAsset = VexoIcons::assetPath(QStringLiteral("filetype-file")),
                    .onTap = [this] { emit uploadChosen(); },
                    .enabled = !m_uploadBusy,
                    .loading = m_uploadBusy,
                    .closeOnTap = false});
    m_popover->setActions(std::move(actions));
}

void RecordingAddMenu::setUploadBusy(bool busy)
{
    // Repeating the current state leaves the rows alone.
    if (busy == m_uploadBusy)
        return;
    // Stored before the rebuild, because rebuildActions() reads it for the state of both rows.
    m_uploadBusy = busy;
    rebuildActions();
}

void RecordingAddMenu::open()
{
    m_controller->open();
}

void RecordingAddMenu::close()
{
    m_controller->close();
}

bool RecordingAddMenu::isOpen() const
{
    return m_popover->isOpen();
}

QWidget *RecordingAddMenu::panel() const
{
    return m_popover->panel();
}

} // namespace vexo
