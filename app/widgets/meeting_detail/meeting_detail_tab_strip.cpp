/*
 * Lays the page's tabs out as buttons in one horizontally scrolling row, with a thin bar under it
 * when they do not fit. The buttons are made once in the constructor; afterwards only setSelected
 * changes which one is marked. A click merely reports an index through onSelect, so the owner has
 * to call setSelected for the mark to move. syncOverflow decides whether the bar is present, and
 * the pointer entering or leaving the strip switches it through setBarVisible.
 */
#include "widgets/meeting_detail/meeting_detail_tab_strip.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_scroll_behavior.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/window_texts.h"
#include "widgets/meetings/recording_filter_bar_scrollbar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The row's margins of 4 px above and below leave 36 px for the buttons.
constexpr int kRowHeight = 44;

// The mouse scrolls the strip through the bar under it; a drag of the mouse over the tabs is
// theirs. Touch, stylus and trackpad drag the row.
class MeetingDetailTabStripScrollBehavior : public VexoScrollBehavior
{
public:
    constexpr MeetingDetailTabStripScrollBehavior()
        : VexoScrollBehavior(VexoPointerKind::touch | VexoPointerKind::stylus | VexoPointerKind::trackpad)
    {
    }
};

} // namespace

MeetingDetailTabStrip::MeetingDetailTabStrip(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("meeting-detail-tab-strip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The style's own scrollbar would take its height out of the row and cut the buttons.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the row fill the viewport when the tabs are narrower than it; when their minimum width
    // is larger, the row keeps that width and scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(kRowHeight);
    MeetingDetailTabStripScrollBehavior().applyTo(m_scroll);
    column->addWidget(m_scroll);
    // The area's own scrollbar is never shown, but it still holds the range and position, which
    // this bar is given to work with.
    m_bar = new RecordingFilterBarScrollbar(m_scroll->horizontalScrollBar(), this);
    m_bar->setObjectName(QStringLiteral("meeting-detail-tab-strip-bar"));
    m_bar->hide();
    column->addWidget(m_bar);
    const S s = windowTexts(parent);
    auto *row = new QWidget(m_scroll);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 4, 24, 4);
    layout->setSpacing(8);
    // A negative index means no add button. An index past the last tab has the same effect, since
    // the loop never reaches it.
    const bool showAdd = m_inputs.canAddTemplate && m_inputs.addAfterIndex >= 0;
    for (int i = 0; i < m_inputs.tabs.size(); ++i) {
        const MeetingDetailPageTab &tab = m_inputs.tabs.at(i);
        // The selection is read from m_inputs at the time of the click, so it follows later
        // setSelected calls; a click on the current tab does nothing. The captured index stays
        // right because the tabs are not rebuilt.
        auto *button = new VexoButton(modelLabelText(tab.label(), s), [this, i] {
            if (i != m_inputs.selected && m_inputs.onSelect)
                m_inputs.onSelect(i);
        }, { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::sm }, row);
        button->setObjectName(QStringLiteral("meeting-tab-") + tab.selectionKey());
        if (const MeetingDetailTemplateNoteTab *noteTab = tab.asTemplateNote(); noteTab && m_inputs.onDeleteTemplateNote) {
            // Copied so that the close button's callback holds its own note and no reference into
            // the tab list.
            const MeetingTemplateNote note = noteTab->note;
            auto *close = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("close")), s.meetingTemplateDeleteConfirm(),
                                             [this, note] { m_inputs.onDeleteTemplateNote(note); },
                                             { .size = VexoControlSize::xs, .iconSize = 12 }, row);
            button->setTrailing(close);
        }
        layout->addWidget(button);
        m_buttons.append(button);
        if (showAdd && i == m_inputs.addAfterIndex) {
            m_add = new VexoButton(s.meetingTemplateAdd(), m_inputs.onAddTemplate,
                                   { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::sm }, row);
            m_add->setObjectName(QStringLiteral("meeting-template-add"));
            auto *plus = new VexoIcon(VexoIcons::assetPath(QStringLiteral("plus")), row);
            plus->setSize(12);
            m_add->setTrailing(plus);
            layout->addWidget(m_add);
        }
    }
    // The stretch takes the spare width, so few tabs stay together at the leading side.
    layout->addStretch(1);
    m_scroll->setWidget(row);
    makeScrollAreaSeeThrough(m_scroll);
    // The range can change without a resize of the strip, for instance when a label grows;
    // resizeEvent covers the other case.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &MeetingDetailTabStrip::syncOverflow);
    restyle();
}

RecordingFilterBarScrollbar *MeetingDetailTabStrip::scrollbar() const
{
    // isHidden reports the bar's own state even before the strip is on screen, when isVisible
    // would still be false.
    return m_bar->isHidden() ? nullptr : m_bar;
}

void MeetingDetailTabStrip::syncOverflow()
{
    const bool overflow = m_scroll->horizontalScrollBar()->maximum() > 0;
    // The two values differ exactly when the bar is already right: overflow true and hidden false
    // means it is showing as it should. Equal values mean it must be switched.
    if (overflow != m_bar->isHidden())
        return;
    m_bar->setVisible(overflow);
}

void MeetingDetailTabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncOverflow();
}

void MeetingDetailTabStrip::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_bar->setBarVisible(true);
}

void MeetingDetailTabStrip::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_bar->setBarVisible(false);
}

// Does not call onSelect, so the owner can use it to answer a click without a loop. An index that
// matches no button leaves them all unmarked.
void MeetingDetailTabStrip::setSelected(int index)
{
    m_inputs.selected = index;
    restyle();
}

void MeetingDetailTabStrip::restyle()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Starts from the button's current options so that only the variant changes and the size
        // is kept.
        VexoButton::Options options = m_buttons.at(i)->options();
        options.variant = i == m_inputs.selected ? VexoButtonVariant::secondary : VexoButtonVariant::ghost;
        m_buttons.at(i)->setOptions(options);
        m_buttons.at(i)->setSelectedState(i == m_inputs.selected);
    }
}

} // namespace vexo
