/*
 * Turns off the frame and the background fill of a scroll area, its viewport and its content, if
 * set.
 */
#include "widgets/base/vexo_see_through_scroll.h"

#include <QScrollArea>

namespace vexo {

void makeScrollAreaSeeThrough(QScrollArea *area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    if (QWidget *content = area->widget())
        content->setAutoFillBackground(false);
}

} // namespace vexo
