#include "widgets/meeting_detail/meeting_detail_tab_strip.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_see_through_scroll.h"

#include <QHBoxLayout>

namespace vexo {

MeetingDetailTabStrip::MeetingDetailTabStrip(Inputs inputs, QWidget *parent)
    : QScrollArea(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("meeting-detail-tab-strip"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedHeight(44);
    const S s = windowTexts(parent);
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 4, 24, 4);
    layout->setSpacing(8);
    const bool showAdd = m_inputs.canAddTemplate && m_inputs.addAfterIndex >= 0;
    for (int i = 0; i < m_inputs.tabs.size(); ++i) {
        const MeetingDetailPageTab &tab = m_inputs.tabs.at(i);
        auto *button = new VexoButton(modelLabelText(tab.label(), s), [this, i] {
            if (i != m_inputs.selected && m_inputs.onSelect)
                m_inputs.onSelect(i);
        }, { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::sm }, row);
        button->setObjectName(QStringLiteral("meeting-tab-") + tab.selectionKey());
        if (tab.note && m_inputs.onDeleteTemplateNote) {
            const MeetingTemplateNote note = *tab.note;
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
    layout->addStretch(1);
    setWidget(row);
    makeScrollAreaSeeThrough(this);
    restyle();
}

void MeetingDetailTabStrip::setSelected(int index)
{
    m_inputs.selected = index;
    restyle();
}

void MeetingDetailTabStrip::restyle()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        VexoButton::Options options = m_buttons.at(i)->options();
        options.variant = i == m_inputs.selected ? VexoButtonVariant::secondary : VexoButtonVariant::ghost;
        m_buttons.at(i)->setOptions(options);
        m_buttons.at(i)->setSelectedState(i == m_inputs.selected);
    }
}

} // namespace vexo
