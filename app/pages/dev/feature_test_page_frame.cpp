/*
 * Lays out the common skeleton of the feature-test pages and returns raw pointers to its parts,
 * which the page owns through Qt's parent chain. Texts are left empty for the caller to fill.
 */
#include "pages/dev/feature_test_page_frame.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

FeatureTestPageFrame buildFeatureTestPageFrame(QWidget *page, std::function<void()> onBack, int listSpacing,
                                               bool withCaption)
{
    FeatureTestPageFrame frame;
    // This becomes the page's own layout, so the page must not have one yet.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    frame.header = new QHBoxLayout;
    frame.back = new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), QString(), std::move(onBack), {}, page);
    frame.title =
        new VexoText(QString(), {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold}, page);
    if (withCaption) {
        // A two-line heading: the back button stands level with its first line.
        frame.header->addWidget(frame.back, 0, Qt::AlignTop);
        auto *titles = new QVBoxLayout;
        // Created in this branch only; callers that pass no `withCaption` get a null `caption`.
        frame.caption =
            new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, page);
        titles->addWidget(frame.title);
        titles->addWidget(frame.caption);
        frame.header->addLayout(titles, 1);
    } else {
        frame.header->addWidget(frame.back);
        frame.header->addWidget(frame.title, 1);
    }
    layout->addLayout(frame.header);

    frame.scroll = new QScrollArea(page);
    // Lets the column follow the viewport's width and fill its height when the rows are few.
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    frame.body = new QWidget(frame.scroll);
    frame.list = new QVBoxLayout(frame.body);
    frame.list->setContentsMargins(0, 0, 0, 0);
    frame.list->setSpacing(listSpacing);
    // QScrollArea needs the body's layout to be in place before setWidget(), which also takes
    // ownership of the body.
    frame.scroll->setWidget(frame.body);
    makeScrollAreaSeeThrough(frame.scroll);
    layout->addWidget(frame.scroll, 1);
    return frame;
}

} // namespace vexo
