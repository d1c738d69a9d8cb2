#pragma once

#include "services/meeting/recording_page_state.h"

#include <QWidget>

#include <functional>

namespace vexo {

// The filter menu's content: the general heading and one option per filter, the current one ticked.
// A choice reports the filter and closes the menu through `close`. It lives on a popover's panel
// inside the window: a top-level translucent popup shows black where its rounded corners leave
// the window empty wherever no compositor blends it.
class RecordingFilterPopoverPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 240;

    RecordingFilterPopoverPanel(RecordingListFilter selected, std::function<void()> close, QWidget *parent);

    void choose(RecordingListFilter filter);

signals:
    void selected(RecordingListFilter filter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_close;
};

} // namespace vexo
