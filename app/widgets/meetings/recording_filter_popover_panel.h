#pragma once

#include "services/meeting/recording_page_state.h"

#include <QWidget>

namespace vexo {

// The filter menu: the general heading and one option per filter, the current one ticked. A choice
// reports the filter and closes the menu; so does a click outside it.
class RecordingFilterPopoverPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 240;

    RecordingFilterPopoverPanel(RecordingListFilter selected, QWidget *parent);

    void choose(RecordingListFilter filter);

signals:
    void selected(RecordingListFilter filter);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vexo
