#pragma once

#include "widgets/base/vexo_thin_scrollbar.h"

namespace vexo {

// The thin bar under a sideways scrolling strip (the detail page's tabs), bound to the strip's
// scroll controller: a bar a space token high (8 built in) with a thumb a space token thick (4)
// and at least twice the bar's height long, in the tertiary text colour at 45 %. It fades in while
// visible and out otherwise over 180 ms, keeping its height; it draws nothing while the content
// fits. Follows the window's theme.
class RecordingFilterBarScrollbar : public VexoThinScrollbar
{
    Q_OBJECT

public:
    static constexpr int kFadeMs = 180;

    RecordingFilterBarScrollbar(QScrollBar *controller, QWidget *parent);

    void setBarVisible(bool visible);

private:
    void restyle();
};

} // namespace vexo
