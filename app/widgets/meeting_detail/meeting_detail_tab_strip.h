#pragma once

#include "models/meeting_detail_tabs.h"

#include <QWidget>

#include <functional>

class QScrollArea;

namespace vexo {

class VexoButton;
class RecordingFilterBarScrollbar;

// The row of tab buttons above the detail content; the add-template button stands right after
// the last tab of the minutes group. Reports taps only: the page owns the selection. A row wider
// than the strip scrolls sideways under a thin bar of its own, shown while the pointer is over
// the strip.
class MeetingDetailTabStrip : public QWidget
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
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    // The bar under the row while the row is wider than the strip, else none.
    [[nodiscard]] RecordingFilterBarScrollbar *scrollbar() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void restyle();
    void syncOverflow();

    Inputs m_inputs;
    QList<VexoButton *> m_buttons;
    VexoButton *m_add = nullptr;
    QScrollArea *m_scroll = nullptr;
    RecordingFilterBarScrollbar *m_bar = nullptr;
};

} // namespace vexo
