#pragma once

#include "widgets/base/vexo_common.h"

namespace vexo {

// The round done mark of a minutes task: filled with a tick when done, an outline otherwise.
class MeetingMinutesTaskCheckbox : public VexoPressable
{
    Q_OBJECT

public:
    MeetingMinutesTaskCheckbox(bool done, bool enabled, std::function<void()> onToggle, QWidget *parent = nullptr);

    void setDone(bool done);
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relabel();

    bool m_done;
};

} // namespace vexo
