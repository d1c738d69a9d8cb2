#pragma once

#include "models/meeting_detail_tabs.h"

#include <QScrollArea>

#include <functional>

namespace vexo {

class VexoButton;

// The row of tab buttons above the detail content; the add-template button stands right after
// the last tab of the minutes group. Reports taps only: the page owns the selection.
class MeetingDetailTabStrip : public QScrollArea
{
    Q_OBJECT

public:
    struct Inputs
    {
        QList<MeetingDetailPageTab> tabs;
        int selected = 0;
        int addAfterIndex = -1;
        bool canAddTemplate = false;
        std::function<void(int)> onSelect;
        std::function<void(const MeetingTemplateNote &)> onDeleteTemplateNote;
        std::function<void()> onAddTemplate;
    };

    explicit MeetingDetailTabStrip(Inputs inputs, QWidget *parent = nullptr);

    void setSelected(int index);
    [[nodiscard]] int selected() const { return m_inputs.selected; }
    [[nodiscard]] const QList<VexoButton *> &buttons() const { return m_buttons; }
    [[nodiscard]] VexoButton *addButton() const { return m_add; }

private:
    void restyle();

    Inputs m_inputs;
    QList<VexoButton *> m_buttons;
    VexoButton *m_add = nullptr;
};

} // namespace vexo
